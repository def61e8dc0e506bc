#pragma once
#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;

// A user's three sets of tastes (hobbies, music, films), each a mask with one bit per row
// of a fixed table, as lists of check boxes in the alphabetical order of their texts with
// "others" last, read back as masks and written as one line of text each.
class WUserMoreInfos : public QWidget
{
    Q_OBJECT
public:
    WUserMoreInfos(QWidget *parent, quint64 hobbies, quint64 movies, quint64 music);
    ~WUserMoreInfos() override;

    void setHobbies(quint64 mask);
    void setMovies(quint64 mask);
    void setMusic(quint64 mask);
    quint64 hobbies() const;
    quint64 movies() const;
    quint64 music() const;
    QString hobbiesText() const;
    QString moviesText() const;
    QString musicText() const;

    // The section widgets, for a host that shows them on pages of its own.
    QWidget *hobbiesWidget() const { return mHobbies.widget; }
    QWidget *moviesWidget() const { return mMovies.widget; }
    QWidget *musicWidget() const { return mMusic.widget; }

    // The translated text of the row with this mask; empty for any other value.
    static QString hobbyName(int mask);
    static QString musicName(int mask);
    static QString movieName(int mask);

    // The "ChangeDetails" names of the rows, bit n at index n.
    static const QStringList &hobbyParameters();
    static const QStringList &musicParameters();
    static const QStringList &movieParameters();

private:
    struct TEntry
    {
        QCheckBox *box = nullptr;
        quint64 mask = 0;
    };
    struct TSet
    {
        QWidget *widget = nullptr;
        QMap<QString, TEntry> index;
    };

    static TSet build(const char *const *texts, int count, quint64 mask);
    static void setMask(const TSet &set, quint64 mask);
    static quint64 mask(const TSet &set);
    static QString text(const TSet &set);

    TSet mHobbies;
    TSet mMusic;
    TSet mMovies;
};
