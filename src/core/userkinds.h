#pragma once
#include <QByteArray>
#include <QString>

// Relation of a user to me; 6 is no user tag, and what a user reads while it dies.
enum EUserType {
    UserMe = 0,
    UserAccepted = 1,
    UserInvited = 2,
    UserInviteMe = 3,
    UserBanned = 4,
    UserNotFound = 5,
    UserNone = 6
};

enum EUserGender {
    GenderUnknown = -1,
    GenderMale = 0,
    GenderFemale = 1
};

// The relation a server tag names ("me", "accepteduser", ...); UserNone for any other.
EUserType userTypeFromTag(const QString &tag);
// The format of every avatar picture the program writes.
QByteArray avatarPictureFormat();
// The built-in picture of a user without one, encoded; empty for a gender without one.
QByteArray defaultUserAvatar(EUserGender gender);
// The file defaultUserAvatar() is made from; empty for a gender without a picture.
QString defaultUserAvatarFile(EUserGender gender);
