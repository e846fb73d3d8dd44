// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into every test program, so that each one runs alike whoever runs
// it and however (by ctest or by hand): before main() builds the application
// object, it gets folders of its own, its own logging rules and a platform.

#include <QByteArray>
#include <QDir>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a user's environment sets that would change what the tests see:
// logging rules (the tests read the plug-ins' debug lines), warnings made
// fatal (the tests provoke warnings), a platform theme or style, and scaling
// (the tests compare icons).
constexpr const char *UserSettings[] = {
    "QT_LOGGING_RULES",          "QT_LOGGING_CONF",         "QT_FATAL_WARNINGS",
    "QT_FATAL_CRITICALS",        "QT_QPA_PLATFORMTHEME",    "QT_STYLE_OVERRIDE",
    "QT_SCALE_FACTOR",           "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI",     "QT_FONT_DPI",
};

// Where a program writes, each a folder in its private one, so that nothing
// lands in the user's home or in a shared path, and nothing there is read:
// the configuration folders are also where Qt looks for logging rules
// (QtProject/qtlogging.ini).
constexpr struct
{
    const char *variable;
    const char *name;
} PrivateFolders[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_CONFIG_DIRS", "system-config"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"TMPDIR", "tmp"},
};

QByteArray s_root;
pid_t s_owner = 0;

[[noreturn]] void giveUp(const char *what, const QByteArray &path)
{
    std::fprintf(stderr, "Cannot %s %s for the test: %s\n", what, path.constData(), std::strerror(errno));
    std::_Exit(EXIT_FAILURE);
}

void removePrivateFolder()
{
    // Not in a child that a test forked.
    if (getpid() == s_owner)
        QDir(QString::fromLocal8Bit(s_root)).removeRecursively();
}

void makePrivateFolders()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray pattern = base + "/korvanel-" + program_invocation_short_name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        giveUp("make a private folder in", base);
    s_root = pattern;
    s_owner = getpid();
    std::atexit(removePrivateFolder);

    for (const auto &folder : PrivateFolders) {
        const QByteArray path = s_root + '/' + folder.name;
        // Whatever the umask: Qt takes a runtime folder only at mode 0700.
        if (mkdir(path.constData(), 0700) != 0 || chmod(path.constData(), 0700) != 0)
            giveUp("make", path);
        qputenv(folder.variable, path);
    }
}

void setUpTestEnvironment()
{
    for (const char *name : UserSettings)
        qunsetenv(name);
    // A program run by hand needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    makePrivateFolders();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(setUpTestEnvironment)
