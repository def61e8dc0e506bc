#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPointer>
#include <QString>
#include <QTextDocument>

class KNetworkCache;
class QMovie;

// The document of the chat's text edit, and of every parse of a contact's HTML: it turns
// typed chat shortcuts into pictures and serves the pictures of the shared image cache,
// animating those that are animations. Every position of every picture is tracked, so
// that an animation runs exactly while one of its copies stands in the text. It reads
// no other resource: no file, no style sheet, no address (allowedResource).
class KTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit KTextDocument(bool detectShortcuts, QObject *parent = nullptr);
    ~KTextDocument() override;

    void clear() override;

    bool detectsShortcuts() const { return mDetectShortcuts; }
    // Where the pictures of a name stand, in ascending order.
    QList<int> positions(const QString &name) const;
    // Every name with a position.
    QStringList pictureNames() const;
    // The running animation of a name, null when none.
    QMovie *movie(const QString &name) const { return mMovies.value(name); }
    int movieCount() const { return int(mMovies.size()); }

    // A built-in picture (":/...", "qrc:/...") or a picture name of the image cache.
    static bool isAllowedResource(const QUrl &name);
    // What the document gives for a resource: the picture of an allowed name; a blank
    // pixel for any other picture (never a null image, which the toolkit would then
    // read as a file itself) and nothing for any other kind.
    QVariant allowedResource(int type, const QUrl &name);

public slots:
    void onContentsChange(int position, int removed, int added);
    void detectShortcuts(int position, int added);
    void onRessourceModified(const QString &name);
    void updateMovie();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void deleteMovie(const QString &name);
    void deleteAllMovies();
    void markDirty(const QString &name);
    KNetworkCache *cache() const;

    QMultiMap<QString, int> mPositions;
    QMap<QString, QMovie *> mMovies;
    QHash<QMovie *, QString> mMovieNames;
    // Stills decoded once, so that painting does not decode them again.
    QHash<QString, QImage> mStills;
    QPointer<KNetworkCache> mCache;
    bool mBusy = false;
    bool mDetectShortcuts;
    bool mDetecting = false;
};
