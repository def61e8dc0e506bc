/*
 * Searches users by criteria or by id and turns each "userdetails" element of the answer into a
 * TUserDetails record. A search frees the records of the last one, resets the command and starts
 * it; run() then fills mResults once the request has succeeded. The command owns the records until
 * takeResult() hands them over one at a time. The key lists and frequency functions translate
 * between the server's words and the bits, enum values and texts used here.
 */
#include "network/commands/kcmdsearchusers.h"

#include "core/userkinds.h"

#include <QCoreApplication>
#include <QDomElement>

namespace {

QString text(const QDomElement &parent, const char *tag)
{
    // A missing child is a null element whose text is empty, so the parsing below needs no
    // presence checks for single fields.
    return parent.firstChildElement(QLatin1String(tag)).text();
}

qint32 number(const QDomElement &parent, const char *tag)
{
    // Missing or non-numeric text gives 0, which cannot be told from a real 0.
    return text(parent, tag).toInt();
}

QDate isoDate(const QDomElement &parent, const char *tag)
{
    // Missing or malformed text gives an invalid QDate.
    return QDate::fromString(text(parent, tag), Qt::ISODate);
}

// A key's bit is set only when its element holds the number 1.
quint64 tasteBits(const QDomElement &tastes, const QStringList &keys)
{
    quint64 bits = 0;
    if (tastes.isNull())
        return bits;
    // Bit n stands for the key at index n: among the hobbies, "arts" (1) and "music" (13) give 2 +
    // 8192 = 8194. The 64-bit mask limits a list to 64 keys.
    for (int bit = 0; bit < keys.size(); ++bit) {
        bool ok = false;
        const QDomElement key = tastes.firstChildElement(keys.at(bit));
        // The text must be a number equal to 1: " 1 " counts, while "2", "yes" and empty text
        // leave the bit clear.
        if (!key.isNull() && key.text().trimmed().toInt(&ok) == 1 && ok)
            bits |= quint64(1) << bit;
    }
    return bits;
}

} // namespace

// The order is part of the data: a key's index is its bit in hobbies. Inserting or moving a key
// would change the meaning of masks already built, so a new key belongs after "others". The list
// is built on first use and lives as long as the program, so the reference stays valid.
const QStringList &TUserDetails::hobbyKeys()
{
    static const QStringList keys = {
        QStringLiteral("animals"),    QStringLiteral("arts"),       QStringLiteral("bars"),
        QStringLiteral("cinema"),     QStringLiteral("clubs"),      QStringLiteral("concert"),
        QStringLiteral("collecting"), QStringLiteral("computing"),  QStringLiteral("cooking"),
        QStringLiteral("evening"),    QStringLiteral("family"),     QStringLiteral("gardening"),
        QStringLiteral("internet"),   QStringLiteral("music"),      QStringLiteral("opera"),
        QStringLiteral("read"),       QStringLiteral("restaurant"), QStringLiteral("sports_watching"),
        QStringLiteral("sports"),     QStringLiteral("television"), QStringLiteral("outdoors"),
        QStringLiteral("theater"),    QStringLiteral("travel"),     QStringLiteral("working_out"),
        QStringLiteral("others"),
    };
    return keys;
}

// Bit order for musics, under the same rule as hobbyKeys(). "opera" is in both lists without a
// clash, because each list is looked up under its own parent element and fills its own mask.
const QStringList &TUserDetails::musicKeys()
{
    static const QStringList keys = {
        QStringLiteral("blues"),       QStringLiteral("classical"),
        QStringLiteral("country"),     QStringLiteral("dance"),
        QStringLiteral("disco"),       QStringLiteral("electronic"),
        QStringLiteral("folk"),        QStringLiteral("funk"),
        QStringLiteral("gospel"),      QStringLiteral("hard_rock"),
        QStringLiteral("indie"),       QStringLiteral("jazz"),
        QStringLiteral("latino"),      QStringLiteral("mood_relaxation"),
        QStringLiteral("opera"),       QStringLiteral("pop_rock"),
        QStringLiteral("r_and_b"),     QStringLiteral("rap"),
        QStringLiteral("reggae"),      QStringLiteral("soul"),
        QStringLiteral("soundtracks"), QStringLiteral("trip_hop"),
        QStringLiteral("variety"),     QStringLiteral("world_music"),
        QStringLiteral("others"),
    };
    return keys;
}

// Bit order for movies, under the same rule as hobbyKeys().
const QStringList &TUserDetails::movieKeys()
{
    static const QStringList keys = {
        QStringLiteral("action"),     QStringLiteral("adventure"), QStringLiteral("animated_movie"),
        QStringLiteral("cartoon"),    QStringLiteral("comedy"),    QStringLiteral("documentary"),
        QStringLiteral("drama"),      QStringLiteral("erotic"),    QStringLiteral("fantasy"),
        QStringLiteral("historical"), QStringLiteral("horror"),    QStringLiteral("indie"),
        QStringLiteral("mangas"),     QStringLiteral("musical"),   QStringLiteral("police"),
        QStringLiteral("romantic"),   QStringLiteral("scifi"),     QStringLiteral("short_film"),
        QStringLiteral("war"),        QStringLiteral("western"),   QStringLiteral("others"),
    };
    return keys;
}

// Never reports a failure: fields missing from the element come out empty, 0, false or invalid, so
// a caller that needs a usable record has to check a field such as id.
TUserDetails TUserDetails::fromXml(const QDomElement &e)
{
    TUserDetails d;
    d.type = userTypeFromTag(text(e, "type"));
    const QString gender = text(e, "gender").toUpper();
    // Upper-casing first makes "m" and "M" equal; other text, or none, means unknown.
    d.gender = gender == QLatin1String("M") ? GenderMale : gender == QLatin1String("F") ? GenderFemale : GenderUnknown;
    // Only the exact text "YES" counts here, unlike the community search, where exdirectory is a
    // number.
    d.exdirectory = text(e, "exdirectory") == QLatin1String("YES");
    d.showinnews = text(e, "showinnews") == QLatin1String("YES");
    d.id = number(e, "id");
    d.name = text(e, "name");
    d.email = text(e, "email");
    d.fullname = text(e, "fullname");
    d.birthdate = isoDate(e, "birthdate");
    d.country = text(e, "country").toLower();
    d.description = text(e, "description");
    d.usersince = isoDate(e, "usersince");
    d.frequency = KCmdSearchUsers::frequencyFromKey(text(e, "frequency"));
    d.avatar = number(e, "avatar");
    // Without "moreinfos" the three masks keep their default of 0, the same as a user who ticked
    // nothing.
    const QDomElement more = e.firstChildElement(QStringLiteral("moreinfos"));
    if (!more.isNull()) {
        d.hobbies = tasteBits(more.firstChildElement(QStringLiteral("hobbies")), hobbyKeys());
        d.musics = tasteBits(more.firstChildElement(QStringLiteral("musics")), musicKeys());
        d.movies = tasteBits(more.firstChildElement(QStringLiteral("movies")), movieKeys());
    }
    d.version = text(e, "version");
    d.lastconnection = isoDate(e, "lastconnection");
    d.contactsnb = number(e, "contactsnb");
    d.contactslimit = number(e, "contactslimit");
    for (QDomElement n = e.firstChildElement(QStringLiteral("notification")); !n.isNull();
         n = n.nextSiblingElement(QStringLiteral("notification")))
        d.notifications.insert(text(n, "type"), text(n, "ways"));
    // Notifications are keyed by type, so if a type occurs twice, the ways of the later element
    // replace the earlier ones.
    return d;
}

KCmdSearchUsers::KCmdSearchUsers()
    : KServerCommand(false)
{ }

KCmdSearchUsers::~KCmdSearchUsers()
{
    abort(false);
    // Frees just the records nobody took; those from takeResult() belong to their callers.
    clearResults();
}

void KCmdSearchUsers::search(const TUserSearchCriteria &criteria, qint32 offset, bool like)
{
    // Pointers obtained from results() dangle from here on. Each page replaces the one before,
    // where the community search adds to it.
    clearResults();
    reset();
    addParam(QStringLiteral("like"), like);
    addParam(QStringLiteral("name"), criteria.name);
    addParam(QStringLiteral("searchcommunity"), criteria.community);
    addParam(QStringLiteral("searchlg"), criteria.language);
    addParam(QStringLiteral("searchaccess"), criteria.access);
    addParam(QStringLiteral("offset"), int(offset));
    startCommand(QStringLiteral("SearchUsers"));
}

void KCmdSearchUsers::searchById(qint32 id)
{
    clearResults();
    reset();
    // Uses the same server command as search(); sending an id in place of the criteria is what
    // sets the two requests apart.
    addParam(QStringLiteral("id"), int(id));
    startCommand(QStringLiteral("SearchUsers"));
}

TUserDetails *KCmdSearchUsers::takeResult()
{
    // Records leave in the order of the answer. The check is needed because takeFirst() must not
    // be called on an empty list.
    return mResults.isEmpty() ? nullptr : mResults.takeFirst();
}

void KCmdSearchUsers::clearResults()
{
    qDeleteAll(mResults);
    // qDeleteAll() leaves the dead pointers in the list; without this line a second call would
    // delete them again.
    mResults.clear();
}

void KCmdSearchUsers::run()
{
    KServerCommand::run();
    // After a failure the list stays empty, since both searches cleared it before starting.
    if (status() != EServerCommandError::OK)
        return;
    const QDomDocument doc = answerDocument();
    // Looks at direct children of the root element only; an answer without any "userdetails"
    // leaves an empty list.
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("userdetails")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("userdetails")))
        mResults.append(new TUserDetails(TUserDetails::fromXml(e)));
}

// The match is exact and case-sensitive. Everything else gives FrequencyNone, including the
// "UNKNOWN" that frequencyKey() writes for it, so each enum value survives the trip to a key and
// back.
EPresenceFrequency KCmdSearchUsers::frequencyFromKey(const QString &key)
{
    if (key == QLatin1String("ALWAYS"))
        return FrequencyAlways;
    if (key == QLatin1String("VERYOFTEN"))
        return FrequencyVeryOften;
    if (key == QLatin1String("OFTEN"))
        return FrequencyOften;
    if (key == QLatin1String("SOMETIMES"))
        return FrequencySometimes;
    return FrequencyNone;
}

QString KCmdSearchUsers::frequencyKey(EPresenceFrequency frequency)
{
    switch (frequency) {
    case FrequencyAlways: return QStringLiteral("ALWAYS");
    case FrequencyVeryOften: return QStringLiteral("VERYOFTEN");
    case FrequencyOften: return QStringLiteral("OFTEN");
    case FrequencySometimes: return QStringLiteral("SOMETIMES");
    default: return QStringLiteral("UNKNOWN");
    }
}

QString KCmdSearchUsers::frequencyText(EPresenceFrequency frequency)
{
    switch (frequency) {
    case FrequencyAlways: return tr("24/7", "used to describe the frequency of presence");
    case FrequencyVeryOften: return tr("very often", "used to describe the frequency of presence");
    case FrequencyOften: return tr("often", "used to describe the frequency of presence");
    case FrequencySometimes: return tr("sometimes", "used to describe the frequency of presence");
    // FrequencyNone has no wording and shows as an empty text.
    default: return QString();
    }
}

QStringList KCmdSearchUsers::frequencyTexts()
{
    QStringList texts;
    // The index of a text equals its enum value: index 0 is the empty text of FrequencyNone, index
    // 4 is "sometimes". This relies on the values being consecutive, and a value added after
    // FrequencySometimes would need a new upper bound here.
    for (qint32 value = FrequencyNone; value <= FrequencySometimes; ++value)
        texts.append(frequencyText(EPresenceFrequency(value)));
    return texts;
}
