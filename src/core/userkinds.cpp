#include "core/userkinds.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QStringList>

EUserType userTypeFromTag(const QString &tag)
{
    static const QStringList tags = {
        QStringLiteral("me"),           QStringLiteral("accepteduser"), QStringLiteral("inviteduser"),
        QStringLiteral("invitemeuser"), QStringLiteral("banneduser"),   QStringLiteral("usernotfound"),
    };
    const int index = tags.indexOf(tag);
    return index < 0 ? UserNone : static_cast<EUserType>(index);
}

QByteArray avatarPictureFormat()
{
    return QByteArrayLiteral("png");
}

QByteArray defaultUserAvatar(EUserGender gender)
{
    // Each made when first asked for (encoding a picture is a good part of the time the
    // sign-in dialog takes to appear, and it shows only one of them), whichever thread
    // asks first: a download of version 0 asks on its own thread, so images only, no
    // pixmap, and the compiler guards each one-time set-up.
    const auto encode = [](EUserGender gender) {
        QImageReader reader(defaultUserAvatarFile(gender), "png");
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        QByteArray bytes;
        if (image.isNull())
            return bytes;
        // Written as a pixmap would be: a picture without a transparent pixel loses its
        // alpha channel, so the bytes stay those of earlier versions.
        bool opaque = true;
        for (int y = 0; opaque && y < image.height(); ++y) {
            for (int x = 0; opaque && x < image.width(); ++x)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        }
        if (opaque && image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_RGB32);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, avatarPictureFormat().constData());
        return bytes;
    };
    switch (gender) {
    case GenderMale: {
        static const QByteArray male = encode(GenderMale);
        return male;
    }
    case GenderFemale: {
        static const QByteArray female = encode(GenderFemale);
        return female;
    }
    case GenderUnknown: {
        static const QByteArray neutral = encode(GenderUnknown);
        return neutral;
    }
    }
    return QByteArray();
}

QString defaultUserAvatarFile(EUserGender gender)
{
    switch (gender) {
    case GenderMale: return QStringLiteral(":/avatars/maleuser");
    case GenderFemale: return QStringLiteral(":/avatars/femaleuser");
    case GenderUnknown: return QStringLiteral(":/avatars/user");
    }
    return QString();
}
