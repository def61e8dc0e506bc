#pragma once
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>

class QTextDocument;
class KNetworkCache;

// The picture shortcuts of the signed-in user while the network is open: eleven built-in
// smileys with their sequences, and the user's own pictures kept in "chat_shortcuts.xml".
class KChatShortcuts : public QObject
{
    Q_OBJECT
public:
    // At most this many entries are read from the file.
    static constexpr int MaxFileEntries = 1000;

    explicit KChatShortcuts(KNetworkCache *cache);
    ~KChatShortcuts() override;

    QString shortcutsFilePath() const;
    void loadShortcuts();
    void saveShortcuts();

    void addShortcut(const QString &sequence, const QString &picture, const QSize &size);
    void setShortcutSequence(const QString &picture, const QString &sequence);
    void removeShortcutPicture(const QString &picture);
    void removeShortcutSequence(const QString &sequence);
    // Turns the sequences near an edit of the document into pictures.
    void replaceSequencesByPictures(QTextDocument *document, int position, int added) const;

    bool isBuiltInPicture(const QString &picture) const;
    bool hasSequence(const QString &sequence) const { return mPictures.contains(sequence); }
    bool hasPicture(const QString &picture) const { return mSequences.contains(picture); }
    QString sequenceOfPicture(const QString &picture) const { return mSequences.value(picture); }
    QSize sizeOfSequence(const QString &sequence) const { return mSizes.value(sequence); }
    QMap<QString, QString> pictureMap() const { return mPictures; }

    // The built-in pictures, each once.
    static QStringList builtInPictures();

private:
    KNetworkCache *mCache;
    QMap<QString, QString> mPictures;
    QMap<QString, QSize> mSizes;
    QMap<QString, QString> mSequences;
};
