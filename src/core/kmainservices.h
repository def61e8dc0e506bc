#pragma once
#include <QObject>
#include <QString>

class KNetwork;
class KPrompts;
class KSession;
class QAbstractFileIconProvider;
class KServerCommandList;
class KTranslator;

// What the logic asks of the application object: its folders, branding, translator,
// command queue, network and my presence. The application object (a window-side class)
// provides it; programs without one (tools, most tests) have none, and every caller
// copes with a null instance.
class KMainServices : public QObject
{
    Q_OBJECT
public:
    // Null before the application object is made and after it went.
    static KMainServices *instance();
    // The signed-in network of the application object, null without one.
    static KNetwork *currentNetwork();
    // The same network as the ground sees it (core cannot include the network's class).
    static KSession *currentSession();
    // The product's web domain, for the website's addresses.
    static QString productDomain();
    // Everything the logic asks of the windows: the installed prompts, or, when none are,
    // the default that offers nothing and answers No (KNoPrompts). Never null.
    static KPrompts &prompts();
    // The caller keeps the prompts alive while installed; null puts the default back.
    static void setPrompts(KPrompts *prompts);

    ~KMainServices() override;

    virtual QString dataLocation() const = 0;
    virtual QString kernelDirectory() const = 0;
    virtual QString branding() const = 0;
    virtual void setBranding(const QString &branding) = 0;
    virtual void loadBranding() = 0;
    virtual void noteLatestVersion(const QString &text) = 0;
    virtual KTranslator *translator() const = 0;
    virtual KServerCommandList *commandList() const = 0;
    virtual KNetwork *network() const = 0;
    // network() as a session: the implementations return network().
    virtual KSession *session() const = 0;
    virtual bool isPresent() const = 0;
    // Plays one of the program's sounds ("bell", "beep", "downloadcompleted").
    virtual void playSound(const QString &name) { Q_UNUSED(name); }
    // Plays a sound file by its path.
    virtual void playSoundFile(const QString &path) { Q_UNUSED(path); }
    // This installation's id, which names the picture resources made here.
    virtual quint32 installId() const { return 0; }
    // The icons of plain files and folders when the desktop knows no better; null without
    // an application object.
    virtual QAbstractFileIconProvider *fileIconProvider() const { return nullptr; }

signals:
    // The user went away (false) or came back (true).
    void myStatusChanged(bool present);
    void networkCreated(KNetwork *network);

protected:
    explicit KMainServices(QObject *parent = nullptr);
};
