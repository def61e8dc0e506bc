/*
 * Hands out the desktop's file type table, built on first use and kept until exit, unless
 * setInstance() has put another in its place.
 */
#include "platform/kfiletypes.h"

#include "platform/kfiletypeslinux.h"

#include <atomic>

namespace {
std::atomic<const KFileTypes *> sFileTypes{nullptr};
} // namespace

KFileTypes::~KFileTypes() = default;

const KFileTypes &KFileTypes::instance()
{
    if (const KFileTypes *types = sFileTypes.load())
        return *types;
    static const KFileTypesLinux desktop;
    return desktop;
}

void KFileTypes::setInstance(const KFileTypes *types)
{
    sFileTypes.store(types);
}
