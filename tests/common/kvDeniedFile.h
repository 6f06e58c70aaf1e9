#pragma once

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KvTest {

// While it lives the file at pPath grants no one anything, and the calling thread is held to
// that as any user is, root too (its power to pass over a file's permissions is set aside):
// opening the file fails with the system's "Permission denied".
class DeniedFile
{
public:
    explicit DeniedFile(const QString &pPath)
        : m_path(QFile::encodeName(pPath))
    {
        struct stat tInfo;
        if (::stat(m_path.constData(), &tInfo) != 0 || ::chmod(m_path.constData(), 0) != 0)
            return;
        m_mode = tInfo.st_mode & 07777;
        if (syscall(SYS_capget, &m_header, m_caps) != 0)
            return;
        __user_cap_data_struct tCaps[2] = {m_caps[0], m_caps[1]};
        tCaps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, tCaps) == 0;
    }
    ~DeniedFile()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_caps);
        if (m_mode >= 0)
            ::chmod(m_path.constData(), mode_t(m_mode));
    }
    DeniedFile(const DeniedFile &) = delete;
    DeniedFile &operator=(const DeniedFile &) = delete;

    // The file's permissions were taken and the thread is held to them.
    bool isActive() const { return m_active; }

private:
    QByteArray m_path;
    int m_mode = -1;
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_caps[2] {};
    bool m_active = false;
};

} // namespace KvTest
