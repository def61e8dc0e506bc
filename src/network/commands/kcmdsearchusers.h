#pragma once
#include "network/commands/kservercommand.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QDomElement;

enum EPresenceFrequency : qint32 {
    FrequencyNone = 0,
    FrequencyAlways = 1,
    FrequencyVeryOften = 2,
    FrequencyOften = 3,
    FrequencySometimes = 4
};

struct TUserSearchCriteria
{
    QString name;
    QString community;
    QString language;
    bool access = false;
};

// A user's public and private profile as the server keeps it ("userdetails").
struct TUserDetails
{
    qint32 id = 0;
    QString name;
    qint32 gender = -1;
    bool exdirectory = false;
    bool showinnews = false;
    qint32 type = 6;
    qint32 avatar = 0;
    quint64 hobbies = 0;
    quint64 musics = 0;
    quint64 movies = 0;
    QString description;
    QString email;
    QMap<QString, QString> notifications;
    QString fullname;
    QDate birthdate;
    QString country;
    QDate lastconnection;
    QDate usersince;
    qint32 frequency = FrequencyNone;
    QString version;
    qint32 contactsnb = 0;
    qint32 contactslimit = 0;

    static TUserDetails fromXml(const QDomElement &element);
    // The keys of the taste bits, bit n at index n.
    static const QStringList &hobbyKeys();
    static const QStringList &musicKeys();
    static const QStringList &movieKeys();
};

// "SearchUsers": users by criteria a page at a time, or one user by id. The records
// belong to the command until taken; the next request drops those left.
class KCmdSearchUsers : public KServerCommand
{
    Q_OBJECT
public:
    KCmdSearchUsers();
    ~KCmdSearchUsers() override;

    void search(const TUserSearchCriteria &criteria, qint32 offset, bool like);
    void searchById(qint32 id);

    QList<TUserDetails *> results() const { return mResults; }
    // The first record, now the caller's; null when there is none.
    TUserDetails *takeResult();
    void clearResults();

    static EPresenceFrequency frequencyFromKey(const QString &key);
    static QString frequencyKey(EPresenceFrequency frequency);
    static QString frequencyText(EPresenceFrequency frequency);
    static QStringList frequencyTexts();

protected:
    void run() override;

private:
    QList<TUserDetails *> mResults;
};
