#include "platform/kdiriterator.h"

#include "platform/kfilename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KDirIterator::KDirIterator(const QString &directory)
    : mDirectory(directory)
{
    if (directory.isEmpty())
        return;
    const QByteArray path = KFileName::encode(directory);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    mDir = ::fdopendir(fd);
    if (!mDir) {
        ::close(fd);
        return;
    }
    mHasNext = advance();
}

KDirIterator::~KDirIterator()
{
    if (mDir)
        ::closedir(mDir);
}

bool KDirIterator::advance()
{
    while (mDir) {
        const dirent *entry = ::readdir(mDir);
        if (!entry)
            return false;
        mRawName = entry->d_name;
        if (acceptsEntry())
            return true;
    }
    return false;
}

bool KDirIterator::acceptsEntry()
{
    // No caller lists "." or "..": they are not looked at either.
    if (mRawName[0] == '.' && (mRawName[1] == 0 || (mRawName[1] == '.' && mRawName[2] == 0)))
        return false;
    struct stat st;
    // Never through a link: the entry itself is looked at.
    if (::fstatat(::dirfd(mDir), mRawName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        mRawIsDir = true;
    else if (S_ISREG(st.st_mode))
        mRawIsDir = false;
    else
        return false;
    mRawSize = qint64(st.st_size);
    mRawTimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return true;
}

QString KDirIterator::next()
{
    if (!mHasNext)
        return QString();
    take();
    return filePath();
}

void KDirIterator::take()
{
    if (!mHasNext)
        return;
    mIsDir = mRawIsDir;
    // Before the next read of the directory, which the raw name does not outlive.
    const qsizetype length = qsizetype(qstrlen(mRawName));
    qsizetype ascii = 0;
    while (ascii < length && uchar(mRawName[ascii]) < 0x80)
        ++ascii;
    if (ascii == length) {
        // Most names are ASCII: widened into the last name's block when nothing else holds
        // it, instead of a decoder and a block per entry.
        mName.resize(length);
        char16_t *out = reinterpret_cast<char16_t *>(mName.data());
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char16_t(uchar(mRawName[i]));
    } else {
        mName = KFileName::decode(mRawName, length);
    }
    if (!mIsDir)
        mSize = mRawSize;
    mTimeMs = mRawTimeMs;
    mHasNext = advance();
}
