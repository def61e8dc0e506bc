#pragma once
#include <QByteArray>
#include <QString>

class SrvStore;

// What the stand-in takes as an avatar: a PNG, JPEG or GIF picture of at most
// maxDataBytes whose content matches its format name, of sides at most maxSide, with
// an 81 x 81 PNG thumbnail. Sizes are read from the headers: nothing is decoded.
namespace SrvAvatars {
constexpr int maxDataBytes = 81920;
constexpr int maxThumbnailBytes = 81920;
constexpr int maxSide = 4096;
constexpr int thumbnailSide = 81;

// "png", "jpeg" or "gif" with the picture's size, as the content says; empty for
// anything else, a truncated header or a side of 0.
QString contentFormat(const QByteArray &data, int *width = nullptr, int *height = nullptr);
// The status of an upload: "OK", "AVATAR_TOO_LARGE" or "INVALID_PARAMETERS".
QString check(const QString &format, const QByteArray &data, const QByteArray &thumbnail);
// The same rules without a thumbnail, for a picture an operator seeds.
QString checkPicture(const QString &format, const QByteArray &data);

// The web path the blog view reads comment authors' pictures from, by GET.
constexpr const char *webPath = "/commands/cmd_getavatar.php";
// The picture of the user named by "id" (digits only) in a GET query ("ver" and
// "accept" are not needed): its bytes and content type; false for an unknown id or a
// user without a picture.
bool pictureByQuery(const SrvStore &store, const QByteArray &query, QByteArray *type, QByteArray *data);
} // namespace SrvAvatars
