#pragma once

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace KvTest {

// A device whose reads fail past pFailAt, as a file on a disk that went away.
class FailingDevice : public QBuffer
{
public:
    FailingDevice(const QByteArray &pData, qint64 pFailAt)
        : m_failAt(pFailAt)
    {
        setData(pData);
    }

protected:
    qint64 readData(char *pData, qint64 pMax) override
    {
        if (pos() >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        return QBuffer::readData(pData, std::min(pMax, m_failAt - pos()));
    }

private:
    qint64 m_failAt;
};

// A device whose reads are watched, as a disk's: how far into its data they have gone.
class CountingDevice : public QBuffer
{
public:
    explicit CountingDevice(const QByteArray &pData) { setData(pData); }
    qint64 reached() const { return m_reached; }

protected:
    qint64 readData(char *pData, qint64 pMax) override
    {
        const qint64 tFrom = pos();
        const qint64 tGot = QBuffer::readData(pData, pMax);
        m_reached = std::max(m_reached, tFrom + std::max<qint64>(0, tGot));
        return tGot;
    }

private:
    qint64 m_reached = 0;
};

// From now on every read through the descriptors this process holds open on the file at
// pPath fails with the system's "Input/output error", as on a disk that went away: each of
// them is made to read the process' own memory from an address that nothing is mapped at.
// The number of descriptors changed.
inline int failOpenFile(const QString &pPath)
{
    const QByteArray tTarget = QFile::encodeName(QFileInfo(pPath).canonicalFilePath());
    const int tFailing = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    DIR *tList = opendir("/proc/self/fd");
    int tChanged = 0;
    if (tFailing >= 0 && tList && !tTarget.isEmpty()) {
        while (const dirent *tEntry = readdir(tList)) {
            const int tHandle = atoi(tEntry->d_name);
            char tLink[4096];
            const QByteArray tName = QByteArray("/proc/self/fd/") + tEntry->d_name;
            const ssize_t tLength = readlink(tName.constData(), tLink, sizeof(tLink));
            if (tHandle > 2 && tLength == tTarget.size()
                && QByteArray(tLink, int(tLength)) == tTarget && dup2(tFailing, tHandle) >= 0)
                ++tChanged;
        }
    }
    if (tList)
        closedir(tList);
    if (tFailing >= 0)
        ::close(tFailing);
    return tChanged;
}

} // namespace KvTest
