#include "platform/kfiletypes.h"

#include "platform/kfiletypeslinux.h"

#include <atomic>

namespace {
std::atomic<const KFileTypes *> sReplacement{nullptr};
} // namespace

KFileTypes::~KFileTypes() = default;

const KFileTypes &KFileTypes::instance()
{
    if (const KFileTypes *types = sReplacement.load())
        return *types;
    static const KFileTypesLinux desktop;
    return desktop;
}

void KFileTypes::setInstance(const KFileTypes *types)
{
    sReplacement.store(types);
}
