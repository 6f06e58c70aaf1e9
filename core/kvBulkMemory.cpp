#include "kvBulkMemory.h"

#include "kvPlatform.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Below this a block comes from the heap, whose pages are often in use already.
constexpr std::size_t kSystemBlock = std::size_t(1) << 20;
// A copy shorter than this is done on this thread alone; longer ones in pieces of this size.
constexpr std::size_t kCopyPiece = std::size_t(4) << 20;

} // namespace

namespace Kv {
namespace BulkMemory {

void *allocateZeroed(std::size_t pBytes)
{
    void *tData = pBytes >= kSystemBlock ? Kv::Platform::allocatePages(pBytes)
                                         : std::calloc(1, pBytes ? pBytes : 1);
    if (!tData)
        throw std::bad_alloc();
    if (pBytes >= kSystemBlock)
        Kv::Platform::adviseLargePages(tData, pBytes);
    return tData;
}

void freeZeroed(void *pData, std::size_t pBytes)
{
    if (pBytes >= kSystemBlock)
        Kv::Platform::freePages(pData, pBytes);
    else
        std::free(pData);
}

void sideBySide(int pCount, const std::function<void(int)> &pTask)
{
    std::atomic<int> tNext {0};
    const auto tWork = [&] {
        for (int i = tNext++; i < pCount; i = tNext++)
            pTask(i);
    };
    std::vector<std::thread> tThreads;
    const unsigned tCores = qMin(qMin(Kv::Platform::usableCores(), 8u), unsigned(qMax(1, pCount)));
    try {
        tThreads.reserve(tCores);
        for (unsigned t = 1; t < tCores; ++t)
            tThreads.emplace_back(tWork);
    } catch (...) {
        // Such as the system's thread limit; the threads started share the work.
    }
    tWork();
    for (std::thread &tThread : tThreads)
        tThread.join();
}

void copy(void *pTo, const void *pFrom, std::size_t pBytes)
{
    if (pBytes < 2 * kCopyPiece) {
        if (pBytes > 0)
            std::memcpy(pTo, pFrom, pBytes);
        return;
    }
    const int tPieces = int((pBytes + kCopyPiece - 1) / kCopyPiece);
    sideBySide(tPieces, [&](int pPiece) {
        const std::size_t tAt = std::size_t(pPiece) * kCopyPiece;
        std::memcpy(static_cast<char *>(pTo) + tAt, static_cast<const char *>(pFrom) + tAt,
            qMin(kCopyPiece, pBytes - tAt));
    });
}

} // namespace BulkMemory
} // namespace Kv
