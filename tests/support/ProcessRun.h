// The program and the command-line harness run as real processes on the offscreen platform, for every
// command-line suite: a working folder, the answers the harness gives the boxes, its report of the window,
// and a disk that fills up after a budget of bytes. Arguments go over as the bytes they are, so names that
// are no UTF-8 reach the program unchanged (QProcess would carry them as text, which cannot hold them).
#pragma once

#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct TProcessOptions {
    std::string Answers;                // one line per box, as the harness reads them
    bool Report = false;                // the harness prints the window's state once it is up, then closes it
    std::optional<int64_t> WriteBudget; // every file the run creates stores at most that many bytes
    int TimeoutMs = 60000;              // a process still running then is killed
};

struct TProcessRun {
    bool Started = false;
    bool Finished = false;          // ended by itself within the time
    int ExitCode = -1;              // -1 unless it ended normally
    std::vector<std::string> Lines; // what it printed, line by line, byte for byte

    QStringList Text() const {
        QStringList Out;
        for (const std::string& Line : Lines)
            Out << QString::fromStdString(Line);
        return Out;
    }
    std::string Joined() const {
        std::string All;
        for (const std::string& Line : Lines)
            All += Line + " | ";
        return All;
    }
    // The boxes the harness met, each "text [buttons]".
    QStringList Modals() const {
        QStringList Texts;
        for (const QString& Line : Text())
            if (Line.startsWith(QLatin1String("modal: ")))
                Texts << Line.mid(7);
        return Texts;
    }
};

inline TProcessRun RunProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                              const std::string& WorkingFolder, const TProcessOptions& Options = {}) {
    std::vector<std::string> Environment;
    for (char** Each = environ; *Each; ++Each) {
        const std::string Variable = *Each;
        if (!Variable.starts_with("QT_QPA_PLATFORM=") && !Variable.starts_with("QUARNEL_HARNESS_"))
            Environment.push_back(Variable);
    }
    Environment.push_back("QT_QPA_PLATFORM=offscreen");
    if (!Options.Answers.empty())
        Environment.push_back("QUARNEL_HARNESS_ANSWERS=" + Options.Answers);
    if (Options.Report)
        Environment.push_back("QUARNEL_HARNESS_REPORT=1");
    if (Options.WriteBudget)
        Environment.push_back("QUARNEL_HARNESS_WRITE_BUDGET=" + std::to_string(*Options.WriteBudget));
    // Built before the fork: the child only calls what is safe between fork and exec.
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (const std::string& Variable : Environment)
        Envp.push_back(const_cast<char*>(Variable.c_str()));
    Envp.push_back(nullptr);

    TProcessRun Run;
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return Run;
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        if (chdir(WorkingFolder.c_str()) == 0)
            execve(Program.c_str(), Argv.data(), Envp.data());
        _exit(127);
    }
    close(Pipe[1]);
    Run.Started = Child > 0;
    std::string Output;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Options.TimeoutMs);
    bool Open = Run.Started;
    while (Open && std::chrono::steady_clock::now() < Deadline) {
        pollfd Wait{Pipe[0], POLLIN, 0};
        if (poll(&Wait, 1, 50) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
        if (Got > 0)
            Output.append(Buffer, static_cast<size_t>(Got));
        else if (Got == 0 || errno != EINTR)
            Open = false;
    }
    close(Pipe[0]);
    if (!Run.Started)
        return Run;
    if (Open)
        kill(Child, SIGKILL);
    int Status = 0;
    waitpid(Child, &Status, 0);
    Run.Finished = !Open;
    Run.ExitCode = Run.Finished && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    for (std::string::size_type From = 0; From < Output.size();) {
        auto To = Output.find('\n', From);
        if (To == std::string::npos)
            To = Output.size();
        if (To > From)
            Run.Lines.push_back(Output.substr(From, To - From));
        From = To + 1;
    }
    return Run;
}

// Arguments given as text, as UTF-8.
inline std::vector<std::string> ArgumentBytes(const QStringList& Arguments) {
    std::vector<std::string> Bytes;
    for (const QString& Argument : Arguments)
        Bytes.push_back(Argument.toStdString());
    return Bytes;
}

} // namespace testsupport
