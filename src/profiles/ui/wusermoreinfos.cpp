/*
 * Turns a bit mask into a grid of check boxes and back, for three fixed tables of taste names. The
 * row index in a table is the bit number, so a table, its list of parameter names and the masks of
 * the callers all depend on one order. The constructor has build() make one section per table;
 * from then on the check boxes themselves hold the state, and the setters and getters work on the
 * TSet of their section. The static lookups read the tables directly and need no widget.
 */
#include "profiles/ui/wusermoreinfos.h"

#include "core/ktranslator.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Row n stands for bit n, so moving or inserting a row changes the meaning of existing masks and
// has to be matched in hobbyParameters(). The last row must stay "others", because build() places
// it separately. The macro only marks the texts for translation; tasteText() translates them at
// run time.
const char *const hobbyTexts[] = {
    QT_TRANSLATE_NOOP("WUserMoreInfos", "animals"),      QT_TRANSLATE_NOOP("WUserMoreInfos", "arts and crafts"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "bars / pubs"),  QT_TRANSLATE_NOOP("WUserMoreInfos", "cinema"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "clubs"),        QT_TRANSLATE_NOOP("WUserMoreInfos", "concerts"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "collecting"),   QT_TRANSLATE_NOOP("WUserMoreInfos", "computers"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "cooking"),      QT_TRANSLATE_NOOP("WUserMoreInfos", "evening with friends"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "family"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "gardening"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "internet"),     QT_TRANSLATE_NOOP("WUserMoreInfos", "music"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "opera"),        QT_TRANSLATE_NOOP("WUserMoreInfos", "read"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "restaurants"),  QT_TRANSLATE_NOOP("WUserMoreInfos", "sports (watching)"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "sports"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "television"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "the outdoors"), QT_TRANSLATE_NOOP("WUserMoreInfos", "theater"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "travel"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "working out"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "others"),
};

// A check box takes a single "&" as the mark of a shortcut key, so "r&&b" is doubled to show one;
// text() undoes this. The row has index 16, so its mask is 65536.
const char *const musicTexts[] = {
    QT_TRANSLATE_NOOP("WUserMoreInfos", "blues"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "classical"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "country"),     QT_TRANSLATE_NOOP("WUserMoreInfos", "dance and DJ"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "disco"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "electronic-techno"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "folk music"),  QT_TRANSLATE_NOOP("WUserMoreInfos", "funk"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "gospel"),      QT_TRANSLATE_NOOP("WUserMoreInfos", "hard rock"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "indie"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "jazz"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "latino"),      QT_TRANSLATE_NOOP("WUserMoreInfos", "mood relaxation"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "opera"),       QT_TRANSLATE_NOOP("WUserMoreInfos", "pop-rock"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "r&&b"),        QT_TRANSLATE_NOOP("WUserMoreInfos", "rap"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "reggae"),      QT_TRANSLATE_NOOP("WUserMoreInfos", "soul"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "soundtracks"), QT_TRANSLATE_NOOP("WUserMoreInfos", "trip-hop"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "variety"),     QT_TRANSLATE_NOOP("WUserMoreInfos", "world music"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "others"),
};

const char *const movieTexts[] = {
    QT_TRANSLATE_NOOP("WUserMoreInfos", "action"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "adventure"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "animated movie"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "cartoon"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "comedy"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "documentary"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "drama"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "erotic"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "fantasy"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "historical"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "horror"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "indie film"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "mangas"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "musical"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "police drama"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "romantic comedy"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "science fiction"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "short film"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "war"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "western"),
    QT_TRANSLATE_NOOP("WUserMoreInfos", "others"),
};

// Counted from the arrays, so a new row needs no edit here. rowName() shifts an int by up to count
// - 1, so a table can have at most 31 rows if its masks are to stay positive there.
constexpr int hobbyCount = int(sizeof(hobbyTexts) / sizeof(hobbyTexts[0]));
constexpr int musicCount = int(sizeof(musicTexts) / sizeof(musicTexts[0]));
constexpr int movieCount = int(sizeof(movieTexts) / sizeof(movieTexts[0]));

QString tasteText(const char *text)
{
    // The context has to equal the one in the tables, or translate() finds no entry and returns
    // the English source text.
    return QCoreApplication::translate("WUserMoreInfos", text);
}

QString othersText()
{
    return QCoreApplication::translate("WUserMoreInfos", "others");
}

// The whole mask has to equal one bit: with the hobby table 4 is 1 << 2 and gives "bars / pubs",
// while 5 (two bits), 0 and a bit past the table give an empty string.
QString rowName(const char *const *texts, int count, int mask)
{
    for (int bit = 0; bit < count; ++bit) {
        if (mask == (1 << bit))
            return tasteText(texts[bit]);
    }
    return QString();
}

} // namespace

// The masks come in the order hobbies, movies, music, but the sections are laid out as hobbies,
// music, movies. All three are plain quint64, so the compiler does not notice swapped arguments.
WUserMoreInfos::WUserMoreInfos(QWidget *parent, quint64 hobbies, quint64 movies, quint64 music)
    : QWidget(parent)
{
    mHobbies = build(hobbyTexts, hobbyCount, hobbies);
    mMusic = build(musicTexts, musicCount, music);
    mMovies = build(movieTexts, movieCount, movies);
    auto *layout = new QVBoxLayout(this);
    // The sections have no parent until they are added here; then this widget owns them and their
    // boxes. A host that moves a section to its own page takes over that ownership, and the
    // pointers in the TSet are valid only while the section lives.
    layout->addWidget(mHobbies.widget);
    layout->addWidget(mMusic.widget);
    layout->addWidget(mMovies.widget);
}

WUserMoreInfos::~WUserMoreInfos() = default;

// Works in two passes: the first creates the boxes and files them in the map, the second walks the
// map in key order to fill the grid. Each entry carries its own bit, so the place on screen has no
// bearing on the mask.
WUserMoreInfos::TSet WUserMoreInfos::build(const char *const *texts, int count, quint64 mask)
{
    TSet set;
    set.widget = new QWidget;
    auto *column = new QVBoxLayout;
    auto *grid = new QGridLayout;
    QMap<QString, TEntry> sorted;
    for (int bit = 0; bit < count - 1; ++bit) {
        const QString text = tasteText(texts[bit]);
        TEntry entry;
        entry.box = new QCheckBox(text, set.widget);
        entry.mask = quint64(1) << bit;
        entry.box->setChecked(mask & entry.mask);
        // The key only serves the order, as an accented letter would otherwise sort after "z".
        // Keys have to differ within a table, because insert() replaces the entry of an equal key.
        set.index.insert(KTranslator::removeAccents(text), entry);
    }
    int cell = 0;
    for (const TEntry &entry : std::as_const(set.index)) {
        // Three boxes to a row, from left to right: cell 7 lands in row 2, column 1.
        grid->addWidget(entry.box, cell / 3, cell % 3);
        ++cell;
    }
    TEntry others;
    others.box = new QCheckBox(othersText(), set.widget);
    others.mask = quint64(1) << (count - 1);
    others.box->setChecked(mask & others.mask);
    // Inserted only after the grid loop, so the box takes the next free cell: for the hobbies cell
    // 24, which is row 8, column 0. In the map it stands wherever its key sorts, so text() has to
    // move it to the end itself.
    set.index.insert(othersText(), others);
    grid->addWidget(others.box, cell / 3, cell % 3);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    column->addLayout(grid);
    column->addStretch(0);
    set.widget->setLayout(column);
    return set;
}

// Replaces the selection rather than adding to it, since a box whose bit is absent is cleared.
// Bits without a row have no box and do not come back from mask().
void WUserMoreInfos::setMask(const TSet &set, quint64 mask)
{
    for (const TEntry &entry : set.index)
        entry.box->setChecked(mask & entry.mask);
}

quint64 WUserMoreInfos::mask(const TSet &set)
{
    quint64 bits = 0;
    for (const TEntry &entry : set.index) {
        if (entry.box->isChecked())
            bits |= entry.mask;
    }
    return bits;
}

// Holds "others" back while walking the map. In English, a music mask with bits 0, 15 and 24 is
// met as blues, others, pop-rock and comes out as "blues, pop-rock, others". With no box checked
// the result is empty.
QString WUserMoreInfos::text(const TSet &set)
{
    QStringList texts;
    bool others = false;
    const QString othersName = othersText();
    for (const TEntry &entry : set.index) {
        if (!entry.box->isChecked())
            continue;
        if (entry.box->text() == othersName)
            others = true;
        else
            texts.append(entry.box->text());
    }
    if (others)
        texts.append(othersName);
    // QCheckBox::text() returns the doubled ampersand as it was set, and a plain text label would
    // show both.
    for (QString &text : texts)
        text.replace(QLatin1String("&&"), QLatin1String("&"));
    return texts.join(QLatin1String(", "));
}

void WUserMoreInfos::setHobbies(quint64 mask)
{
    setMask(mHobbies, mask);
}

void WUserMoreInfos::setMovies(quint64 mask)
{
    setMask(mMovies, mask);
}

void WUserMoreInfos::setMusic(quint64 mask)
{
    setMask(mMusic, mask);
}

quint64 WUserMoreInfos::hobbies() const
{
    return mask(mHobbies);
}

quint64 WUserMoreInfos::movies() const
{
    return mask(mMovies);
}

quint64 WUserMoreInfos::music() const
{
    return mask(mMusic);
}

QString WUserMoreInfos::hobbiesText() const
{
    return text(mHobbies);
}

QString WUserMoreInfos::moviesText() const
{
    return text(mMovies);
}

QString WUserMoreInfos::musicText() const
{
    return text(mMusic);
}

QString WUserMoreInfos::hobbyName(int mask)
{
    return rowName(hobbyTexts, hobbyCount, mask);
}

QString WUserMoreInfos::musicName(int mask)
{
    return rowName(musicTexts, musicCount, mask);
}

QString WUserMoreInfos::movieName(int mask)
{
    return rowName(movieTexts, movieCount, mask);
}

// Index n has to name row n of hobbyTexts: "hobBcinema" is at 3 like "cinema", so both stand for
// mask 8. The list is built on the first call and kept, so the returned reference stays valid for
// later calls.
const QStringList &WUserMoreInfos::hobbyParameters()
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

// Nothing compares this list with musicTexts, so a row added to one has to be added to the other
// by hand, at the same index.
const QStringList &WUserMoreInfos::musicParameters()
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

// Follows movieTexts row by row, ending with "movOthers" at index 20.
const QStringList &WUserMoreInfos::movieParameters()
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
