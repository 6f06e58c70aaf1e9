#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace KvTest {

// A file of the process table (procfs), whose size the system says is 0 whatever it holds,
// named by a link at pLink: the environment of a child process that lives as long as this.
// It holds pData and a NUL byte after it (none when pData ends with one). Each run of pData
// between NUL bytes must be shorter than 128 KiB, and all of it well below 2 MiB.
class ProcessTableFile
{
public:
    ProcessTableFile(const QString &pLink, const QByteArray &pData)
    {
        QList<QByteArray> tStrings = pData.split('\0');
        if (pData.endsWith('\0'))
            tStrings.removeLast();
        std::vector<char *> tEnvironment;
        for (QByteArray &tString : tStrings)
            tEnvironment.push_back(tString.data());
        tEnvironment.push_back(nullptr);
        int tIn[2];
        int tOut[2];
        if (pipe2(tIn, O_CLOEXEC) != 0)
            return;
        if (pipe2(tOut, O_CLOEXEC) != 0) {
            ::close(tIn[0]);
            ::close(tIn[1]);
            return;
        }
        posix_spawn_file_actions_t tActions;
        posix_spawn_file_actions_init(&tActions);
        posix_spawn_file_actions_adddup2(&tActions, tIn[0], 0);
        posix_spawn_file_actions_adddup2(&tActions, tOut[1], 1);
        char tName[] = "cat";
        char *tArguments[] = {tName, nullptr};
        if (posix_spawn(&m_child, "/bin/cat", &tActions, nullptr, tArguments, tEnvironment.data())
            != 0)
            m_child = -1;
        posix_spawn_file_actions_destroy(&tActions);
        ::close(tIn[0]);
        ::close(tOut[1]);
        m_input = tIn[1];
        m_output = tOut[0];
        // Its environment is in place once it runs: it echoes a byte back.
        char tByte = 'x';
        m_ready = m_child > 0 && ::write(m_input, &tByte, 1) == 1
            && ::read(m_output, &tByte, 1) == 1
            && QFile::link(QStringLiteral("/proc/%1/environ").arg(m_child), pLink);
    }
    ~ProcessTableFile()
    {
        // The end of its input ends it.
        ::close(m_input);
        if (m_child > 0)
            waitpid(m_child, nullptr, 0);
        ::close(m_output);
    }
    ProcessTableFile(const ProcessTableFile &) = delete;
    ProcessTableFile &operator=(const ProcessTableFile &) = delete;

    // Whether the child runs and the link leads to its environment.
    bool isReady() const { return m_ready; }

private:
    pid_t m_child = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_ready = false;
};

} // namespace KvTest
