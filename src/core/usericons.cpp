/*
 * Draws the user icons into one table, keyed by the sum of relation, state and gender bit. The
 * first userIcon() call fills the whole table through buildIcons(), and later calls only look up.
 * The table holds pixmaps and has no lock, so it belongs to the GUI thread. After
 * releaseUserIcons() a new request builds it again.
 */
#include "core/usericons.h"

#include "core/pngpicture.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

QHash<int, QIcon> *sIcons = nullptr;

// The same few pictures make every user icon: each file is read once, for all of them.
using TPictures = QHash<QString, QPixmap>;

QPixmap userPicture(TPictures &pictures, const QString &fileName)
{
    auto found = pictures.find(fileName);
    if (found == pictures.end())
        found = pictures.insert(fileName, pngPixmap(fileName));
    return *found;
}

QPixmap drawUserPixmap(TPictures &pictures, int width, int relation, int state, int genderBit)
{
    QPixmap pixmap(width, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const bool female = genderBit == 2;
    const QString figure = relation == 0
        ? (female ? QStringLiteral(":/icons/user_red_female") : QStringLiteral(":/icons/user_red_male"))
        : (female ? QStringLiteral(":/icons/user_blue_female") : QStringLiteral(":/icons/user_blue_male"));
    // Drawn at start (the item actions): our own PNG files, read without the plugins.
    QPixmap body = userPicture(pictures, figure);
    // Only state 8 is greyed; a null picture skips that step.
    if (state == 8 && !body.isNull())
        body = greyedPixmap(body);
    painter.drawPixmap(width == 24 ? 3 : 0, 0, body);

    QString mark;
    switch (relation) {
    case 32: mark = QStringLiteral(":/overlays/userinvited.png"); break;
    case 48: mark = QStringLiteral(":/overlays/userrefused.png"); break;
    case 64: mark = QStringLiteral(":/overlays/userinviteme.png"); break;
    case 80: mark = QStringLiteral(":/overlays/userbanned.png"); break;
    default: break;
    }
    if (!mark.isEmpty()) {
        const QPixmap overlay = userPicture(pictures, mark);
        // The mark sits in the bottom right corner: 8 by 8 pixels on a 16 pixel icon start at (8,
        // 8).
        painter.drawPixmap(width - overlay.width(), 16 - overlay.height(), overlay);
    }
    if (width == 24 && (state == 0 || state == 4)) {
        const QPixmap status = userPicture(
            pictures, state == 0 ? QStringLiteral(":/overlays/status_here") : QStringLiteral(":/overlays/status_busy"));
        painter.drawPixmap(width - status.width(), (16 - status.height()) / 2, status);
    }
    return pixmap;
}

void buildIcons()
{
    sIcons = new QHash<int, QIcon>;
    TPictures pictures;
    for (int relation : {0, 16, 32, 48, 64, 80}) {
        for (int state : {0, 4, 8, 12}) {
            // Here and busy exist only for me and contacts, so userIcon(32, 0, false) finds
            // nothing and returns a null icon.
            if ((state == 0 || state == 4) && relation != 0 && relation != 16)
                continue;
            for (int genderBit : {0, 2}) {
                QIcon icon(drawUserPixmap(pictures, 16, relation, state, genderBit));
                icon.addPixmap(drawUserPixmap(pictures, 24, relation, state, genderBit));
                // The sum is unique, as relations step by 16, states by 4 and gender adds 0 or 2:
                // a busy female contact is 16 + 4 + 2 = 22.
                sIcons->insert(relation + state + genderBit, icon);
            }
        }
    }
}

} // namespace

QIcon userIcon(int relation, int state, bool female)
{
    if (!sIcons)
        buildIcons();
    return sIcons->value(relation + state + (female ? 2 : 0));
}

void releaseUserIcons()
{
    delete sIcons;
    // Null makes the next userIcon() rebuild instead of reading a deleted table.
    sIcons = nullptr;
}
