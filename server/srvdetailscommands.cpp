/*
 * Handles the "changedetails" command and holds the names of the three taste sets. The handler
 * checks who is asking, gathers each parameter into a local TSrvDetails, and starts writing to the
 * store after the last check has passed. A changed e-mail address is stored after the other
 * details, and then a validation mail is queued. The parameter names at the top and the keys of
 * srvTasteKeys are two spellings of the same bits, tied together by position alone, so a change to
 * one list needs the same change at the same place in the other.
 */
#include "srvcommands.h"
#include "srvcountries.h"
#include "srvhttpserver.h"
#include "srvstore.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>

// "changedetails": everything a user tells about himself, all at once. Each value is
// checked before anything is kept: one value out of its rules and nothing changes.
namespace {

// Both lengths are compared with QString::size(), which counts UTF-16 units: a character outside
// the basic plane counts as two. A text of exactly the limit is accepted.
constexpr int maxFullNameLength = 32;
constexpr int maxDescriptionLength = 1024;
// Reached, not exceeded, is enough to refuse: with 9 mails in the last hour a new address goes
// through, with 10 it does not.
constexpr int maxDetailsMailsPerHour = 10;

// The position of a name is its bit in the hobbies mask: hobAnimals is bit 0, hobArts bit 1,
// hobOthers bit 24. Inserting or moving a name changes what masks stored earlier mean. The
// spelling is that of the request parameters, hobBcinema included.
const QStringList &hobbyNames()
{
    static const QStringList names = {
        QStringLiteral("hobAnimals"),    QStringLiteral("hobArts"),       QStringLiteral("hobBars"),
        QStringLiteral("hobBcinema"),    QStringLiteral("hobClubs"),      QStringLiteral("hobConcert"),
        QStringLiteral("hobCollecting"), QStringLiteral("hobComputing"),  QStringLiteral("hobCooking"),
        QStringLiteral("hobEvening"),    QStringLiteral("hobFamily"),     QStringLiteral("hobGardening"),
        QStringLiteral("hobInternet"),   QStringLiteral("hobMusic"),      QStringLiteral("hobOpera"),
        QStringLiteral("hobRead"),       QStringLiteral("hobRestaurant"), QStringLiteral("hobSports_watching"),
        QStringLiteral("hobSports"),     QStringLiteral("hobTelevision"), QStringLiteral("hobOutdoors"),
        QStringLiteral("hobTheater"),    QStringLiteral("hobTravel"),     QStringLiteral("hobWorking_out"),
        QStringLiteral("hobOthers"),
    };
    return names;
}

// Bits 0 to 24 of the music mask, in this order. The spelling can differ from the key at the same
// place in srvTasteKeys: bit 23 is musWorld here and world_music there.
const QStringList &musicNames()
{
    static const QStringList names = {
        QStringLiteral("musBlues"),       QStringLiteral("musClassical"),
        QStringLiteral("musCountry"),     QStringLiteral("musDance"),
        QStringLiteral("musDisco"),       QStringLiteral("musElectronic"),
        QStringLiteral("musFolk"),        QStringLiteral("musFunk"),
        QStringLiteral("musGospel"),      QStringLiteral("musHard_rock"),
        QStringLiteral("musIndie"),       QStringLiteral("musJazz"),
        QStringLiteral("musLatino"),      QStringLiteral("musMood_relaxation"),
        QStringLiteral("musOpera"),       QStringLiteral("musPop_rock"),
        QStringLiteral("musR_and_b"),     QStringLiteral("musRap"),
        QStringLiteral("musReggae"),      QStringLiteral("musSoul"),
        QStringLiteral("musSoundtracks"), QStringLiteral("musTrip_hop"),
        QStringLiteral("musVariety"),     QStringLiteral("musWorld"),
        QStringLiteral("musOthers"),
    };
    return names;
}

// Bits 0 to 20 of the movie mask. Two names differ from their keys in srvTasteKeys by more than
// the prefix: movAnimated (bit 2, animated_movie) and movShort (bit 17, short_film).
const QStringList &movieNames()
{
    static const QStringList names = {
        QStringLiteral("movAction"),     QStringLiteral("movAdventure"), QStringLiteral("movAnimated"),
        QStringLiteral("movCartoon"),    QStringLiteral("movComedy"),    QStringLiteral("movDocumentary"),
        QStringLiteral("movDrama"),      QStringLiteral("movErotic"),    QStringLiteral("movFantasy"),
        QStringLiteral("movHistorical"), QStringLiteral("movHorror"),    QStringLiteral("movIndie"),
        QStringLiteral("movMangas"),     QStringLiteral("movMusical"),   QStringLiteral("movPolice"),
        QStringLiteral("movRomantic"),   QStringLiteral("movScifi"),     QStringLiteral("movShort"),
        QStringLiteral("movWar"),        QStringLiteral("movWestern"),   QStringLiteral("movOthers"),
    };
    return names;
}

bool hasControlCharacter(const QString &text)
{
    for (QChar ch : text) {
        // The Unicode control category includes tab and line breaks, so a text that passes is a
        // single line.
        if (ch.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// The comparison is exact: "yes" in lower case and an empty value are both refused.
bool isYesOrNo(const QString &text)
{
    return text == QLatin1String("YES") || text == QLatin1String("NO");
}

// One set of taste bits: every name present with "0" or "1".
bool readTastes(const SrvParams &params, const QStringList &names, quint64 *mask)
{
    *mask = 0;
    // With hobAnimals and hobBars at "1" and the others at "0", bits 0 and 2 give a mask of 5. On
    // false the mask is only partly filled, so the caller must drop it. A list can hold at most 64
    // names, the width of the mask.
    for (int bit = 0; bit < names.size(); ++bit) {
        if (!params.has(names.at(bit)))
            return false;
        const QString value = params.value(names.at(bit));
        if (value == QLatin1String("1"))
            *mask |= quint64(1) << bit;
        else if (value != QLatin1String("0"))
            return false;
    }
    return true;
}

// Returns the status of the answer. The order of the checks decides which status a request with
// several problems gets: the session comes first, then the id, then the values, and the mail limit
// last.
QString changeDetails(SrvContext &c)
{
    TSrvSession session;
    if (!srvSignedIn(c, &session))
        return QStringLiteral("SID_NOT_FOUND");
    bool ok = false;
    // A missing or non-numeric id leaves ok false. A valid one must still be the caller's own, so
    // nobody changes another user's details.
    const qint64 id = c.params.value(QStringLiteral("id")).toLongLong(&ok);
    if (!ok || id != session.user)
        return QStringLiteral("ACCESS_DENIED");
    TSrvUser user;
    if (!c.store.userById(id, &user))
        return QStringLiteral("USER_NOT_FOUND");

    static const QStringList required = {
        QStringLiteral("fullname"),  QStringLiteral("country"),     QStringLiteral("gender"),
        QStringLiteral("birthdate"), QStringLiteral("exdirectory"), QStringLiteral("showinnews"),
        QStringLiteral("email"),     QStringLiteral("description"), QStringLiteral("frequency"),
    };
    // Presence is checked apart from the value because an empty text is a legal answer for several
    // of these, such as country, gender and birthdate.
    for (const QString &name : required) {
        if (!c.params.has(name))
            return QStringLiteral("INVALID_PARAMETERS");
    }
    const QString invalid = QStringLiteral("INVALID_PARAMETERS");
    TSrvDetails d;
    d.fullname = c.params.value(QStringLiteral("fullname"));
    if (d.fullname.size() > maxFullNameLength || hasControlCharacter(d.fullname))
        return invalid;
    d.country = c.params.value(QStringLiteral("country"));
    // Empty means not told. Anything else must match a code of the table exactly, letter case
    // included.
    if (!d.country.isEmpty() && !srvIsCountryCode(d.country))
        return invalid;
    d.gender = c.params.value(QStringLiteral("gender"));
    if (!d.gender.isEmpty() && d.gender != QLatin1String("M") && d.gender != QLatin1String("F"))
        return invalid;
    d.birthdate = c.params.value(QStringLiteral("birthdate"));
    if (!d.birthdate.isEmpty()) {
        // A date that does not exist, such as 1985-02-30, comes back invalid. Both bounds are
        // inclusive: 1900-01-01 and today in UTC are accepted. The text itself is kept, not the
        // QDate.
        const QDate date = QDate::fromString(d.birthdate, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date < QDate(1900, 1, 1) || date > QDateTime::currentDateTimeUtc().date())
            return invalid;
    }
    const QString exdirectory = c.params.value(QStringLiteral("exdirectory"));
    const QString showinnews = c.params.value(QStringLiteral("showinnews"));
    if (!isYesOrNo(exdirectory) || !isYesOrNo(showinnews))
        return invalid;
    d.showInNews = showinnews == QLatin1String("YES");
    const QString email = c.params.value(QStringLiteral("email"));
    // An address sent back unchanged skips the validity check, the mail limit and the mail. The
    // comparison minds letter case, so changing only the case counts as a new address.
    const bool newEmail = email != user.email;
    if (newEmail && !SrvStore::isValidEmail(email))
        return invalid;
    d.description = c.params.value(QStringLiteral("description"));
    // Unlike the full name, the description may hold control characters, so it can span several
    // lines.
    if (d.description.size() > maxDescriptionLength)
        return invalid;
    d.frequency = c.params.value(QStringLiteral("frequency"));
    static const QStringList frequencies = {QStringLiteral("UNKNOWN"), QStringLiteral("ALWAYS"),
                                            QStringLiteral("VERYOFTEN"), QStringLiteral("OFTEN"),
                                            QStringLiteral("SOMETIMES")};
    if (!frequencies.contains(d.frequency))
        return invalid;
    static const QStringList events = {QStringLiteral("INVITE_REQUEST"), QStringLiteral("INVITE_ACCEPT"),
                                       QStringLiteral("OFFLINEMESSAGE")};
    const QMap<QString, QString> asked = c.params.map(QStringLiteral("notifications"));
    // Notifications are not among the required names, and an empty map leaves none set. A single
    // unknown event, or a value other than EMAIL, refuses the whole request.
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        if (!events.contains(it.key()) || it.value() != QLatin1String("EMAIL"))
            return invalid;
        d.notifications.insert(it.key(), it.value());
    }
    // All three sets must be complete: 25 hobbies, 25 music styles and 21 movie kinds, 71
    // parameters in all.
    if (!readTastes(c.params, hobbyNames(), &d.hobbies) || !readTastes(c.params, musicNames(), &d.musics)
        || !readTastes(c.params, movieNames(), &d.movies))
        return invalid;
    // Tested before the first write, so a refused address leaves the other details as they were.
    if (newEmail && c.store.mailsSince(user.id, QDateTime::currentSecsSinceEpoch() - 3600) >= maxDetailsMailsPerHour)
        return QStringLiteral("TOO_MUCH_EMAILS");

    // The directory setting is not part of TSrvDetails and has a setter of its own, called only if
    // the details were stored.
    if (!c.store.setDetails(id, d) || !c.store.setExDirectory(id, exdirectory == QLatin1String("YES")))
        return QStringLiteral("DOES_NOT_RESPOND");
    if (newEmail) {
        if (!c.store.setEmail(id, email))
            return QStringLiteral("DOES_NOT_RESPOND");
        // Queued after the address has been stored, and sent to the new address. The two-argument
        // arg() fills both places in one pass, so a "%2" inside the address is not replaced by the
        // name.
        c.store.queueMail({user.id, email, QStringLiteral("validation"),
                           QStringLiteral("Please validate the address %1 of the account %2.").arg(email, user.name),
                           0});
        qInfo().noquote() << "mail validation to" << SrvHttpServer::loggable(email.toUtf8(), 64) << "for"
                          << SrvHttpServer::loggable(user.name.toUtf8(), 64);
    }
    srvAddRelatedUser(c, c.answer.documentElement(), id, id);
    return QStringLiteral("OK");
}

} // namespace

const QStringList &srvTasteKeys(int set)
{
    // Hobbies are set 0, music 1 and movies 2. A key alone does not identify a bit: "opera" is in
    // the first two sets, "indie" in the last two and "others" in all three.
    static const QList<QStringList> keys = {
        {QStringLiteral("animals"),    QStringLiteral("arts"),       QStringLiteral("bars"),
         QStringLiteral("cinema"),     QStringLiteral("clubs"),      QStringLiteral("concert"),
         QStringLiteral("collecting"), QStringLiteral("computing"),  QStringLiteral("cooking"),
         QStringLiteral("evening"),    QStringLiteral("family"),     QStringLiteral("gardening"),
         QStringLiteral("internet"),   QStringLiteral("music"),      QStringLiteral("opera"),
         QStringLiteral("read"),       QStringLiteral("restaurant"), QStringLiteral("sports_watching"),
         QStringLiteral("sports"),     QStringLiteral("television"), QStringLiteral("outdoors"),
         QStringLiteral("theater"),    QStringLiteral("travel"),     QStringLiteral("working_out"),
         QStringLiteral("others")},
        {QStringLiteral("blues"),       QStringLiteral("classical"),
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
         QStringLiteral("others")},
        {QStringLiteral("action"),     QStringLiteral("adventure"), QStringLiteral("animated_movie"),
         QStringLiteral("cartoon"),    QStringLiteral("comedy"),    QStringLiteral("documentary"),
         QStringLiteral("drama"),      QStringLiteral("erotic"),    QStringLiteral("fantasy"),
         QStringLiteral("historical"), QStringLiteral("horror"),    QStringLiteral("indie"),
         QStringLiteral("mangas"),     QStringLiteral("musical"),   QStringLiteral("police"),
         QStringLiteral("romantic"),   QStringLiteral("scifi"),     QStringLiteral("short_film"),
         QStringLiteral("war"),        QStringLiteral("western"),   QStringLiteral("others")},
    };
    static const QStringList none;
    // Both branches refer to static lists, so the returned reference stays valid. A set out of
    // range gives an empty list.
    return set >= 0 && set < keys.size() ? keys.at(set) : none;
}

void registerDetailsCommands(SrvCommands &commands)
{
    // The name must be lower case: the HTTP route accepts only a-z, digits and underscores, here
    // as cmd_changedetails.php.
    commands.add(QStringLiteral("changedetails"), changeDetails);
}
