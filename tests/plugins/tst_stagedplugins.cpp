// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testhost.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLibrary>
#include <QScopeGuard>
#include <QTest>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>

namespace {

// The symbols that an ELF file's dynamic symbol table defines and exports
// (global or weak, default or protected visibility): what a loader can bind
// to, as `nm -D --defined-only` lists them. Read from the file itself, so no
// tool has to be installed.
template<typename Ehdr, typename Shdr, typename Sym>
QStringList exportedSymbols(const uchar *data, qint64 size, QString *error)
{
    // Compares by subtraction because offset + length could wrap around. With a size of 100,
    // offset 90 and length 20 give 20 <= 10 and are refused. The first comparison has to come
    // first: it keeps the subtraction from going below zero.
    auto inside = [size](quint64 offset, quint64 length) {
        return offset <= quint64(size) && length <= quint64(size) - offset;
    };
    if (!inside(0, sizeof(Ehdr))) {
        *error = QStringLiteral("truncated ELF header");
        return {};
    }
    Ehdr header;
    // Copied instead of cast, here and for sections and symbols, as nothing ensures that a
    // structure in the file is aligned for its type.
    std::memcpy(&header, data, sizeof header);
    // The entry size has to equal the structure, because section() steps through the table by
    // sizeof(Shdr). Once this passes, every index below e_shnum can be read.
    if (header.e_shentsize != sizeof(Shdr) || !inside(header.e_shoff, quint64(header.e_shnum) * sizeof(Shdr))) {
        *error = QStringLiteral("no readable section table");
        return {};
    }
    // Does not check its index: callers pass one below e_shnum.
    auto section = [&](quint64 index) {
        Shdr s;
        std::memcpy(&s, data + header.e_shoff + index * sizeof(Shdr), sizeof s);
        return s;
    };

    QStringList names;
    bool found = false;
    for (quint64 i = 0; i < header.e_shnum; ++i) {
        const Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        found = true;
        // sh_link is the section index of the string table that holds the names, and must be
        // checked before it goes to section().
        if (symbols.sh_entsize != sizeof(Sym) || symbols.sh_link >= header.e_shnum
            || !inside(symbols.sh_offset, symbols.sh_size)) {
            *error = QStringLiteral("unreadable dynamic symbol table");
            return {};
        }
        const Shdr strings = section(symbols.sh_link);
        if (!inside(strings.sh_offset, strings.sh_size)) {
            *error = QStringLiteral("unreadable dynamic string table");
            return {};
        }
        const char *text = reinterpret_cast<const char *>(data + strings.sh_offset);
        // Entry 0 is the null symbol.
        for (quint64 n = 1; n < symbols.sh_size / sizeof(Sym); ++n) {
            Sym sym;
            std::memcpy(&sym, data + symbols.sh_offset + n * sizeof(Sym), sizeof sym);
            // Binding is the high half of st_info and visibility the low two bits of st_other, in
            // both ELF classes, so the ELF64 macros serve 32-bit files too. An st_info of 0x12
            // gives binding 1, STB_GLOBAL.
            const int binding = ELF64_ST_BIND(sym.st_info);
            const int visibility = ELF64_ST_VISIBILITY(sym.st_other);
            // SHN_UNDEF marks a symbol that the file imports rather than defines.
            if (sym.st_shndx == SHN_UNDEF || binding == STB_LOCAL || visibility == STV_HIDDEN
                || visibility == STV_INTERNAL)
                continue;
            // A name has to start inside the string table and end there as well. Without the
            // search for its terminator, fromLatin1() could read past the mapped file.
            if (sym.st_name >= strings.sh_size
                || !std::memchr(text + sym.st_name, '\0', strings.sh_size - sym.st_name)) {
                *error = QStringLiteral("symbol %1 has no name").arg(n);
                return {};
            }
            names.append(QString::fromLatin1(text + sym.st_name));
        }
    }
    // Tells a file without the table from one whose table exports nothing: both give an empty
    // list, but only the first sets an error. Callers therefore test the error, not the list.
    if (!found)
        *error = QStringLiteral("no dynamic symbol table");
    return names;
}

// Maps the file and picks the structure layout from its identification bytes. The mapping ends
// when the QFile goes out of scope; the names outlive it because each is converted to a QString of
// its own.
QStringList exportedSymbols(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const qint64 size = file.size();
    const uchar *data = file.map(0, size);
    // The order matters: the bytes are compared only once the mapping exists and is long enough to
    // hold the identification.
    if (!data || size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0) {
        *error = QStringLiteral("not an ELF file");
        return {};
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const int nativeData = ELFDATA2LSB;
#else
    const int nativeData = ELFDATA2MSB;
#endif
    // The structures are copied as they lie in the file, without swapping bytes, so only the
    // native order can be read.
    if (data[EI_DATA] != nativeData) {
        *error = QStringLiteral("not of this machine's byte order");
        return {};
    }
    if (data[EI_CLASS] == ELFCLASS64)
        return exportedSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(data, size, error);
    if (data[EI_CLASS] == ELFCLASS32)
        return exportedSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(data, size, error);
    *error = QStringLiteral("unknown ELF class");
    return {};
}

// Adds the C++ form to a mangled name for the failure message: "_Z3foov" becomes "_Z3foov
// (foo())". A name that does not demangle comes back as it is. The buffer comes from malloc(),
// hence free(), which accepts the null of a failed call.
QString readable(const QString &symbol)
{
    int status = 0;
    char *plain = abi::__cxa_demangle(symbol.toLatin1().constData(), nullptr, nullptr, &status);
    const QString text = status == 0 ? QStringLiteral("%1 (%2)").arg(symbol, QString::fromLatin1(plain)) : symbol;
    std::free(plain);
    return text;
}

const QStringList DialogIcons = {QStringLiteral(":/icons/go-up.png"), QStringLiteral(":/icons/view-refresh.png")};

} // namespace

// What the host gets from the staged files themselves.
class TestStagedPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsExportsOfQtCore();
    void exportsOnlyEntryPoints_data();
    void exportsOnlyEntryPoints();
    void carriesDialogIcons_data();
    void carriesDialogIcons();
};

void TestStagedPlugins::readsExportsOfQtCore()
{
    // The reader sees a whole table, not only its first entries.
    Dl_info info;
    // dladdr() names the file that holds the address of qVersion, so the library is found without
    // knowing where Qt is installed.
    QVERIFY(dladdr(reinterpret_cast<void *>(&qVersion), &info) && info.dli_fname);
    QString error;
    const QStringList symbols = exportedSymbols(QString::fromLocal8Bit(info.dli_fname), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(symbols.contains(QStringLiteral("qVersion")));
    QVERIFY(symbols.size() > 1000);
}

void TestStagedPlugins::exportsOnlyEntryPoints_data()
{
    QTest::addColumn<QString>("name");
    // KORVANEL_PLUGINS has to be a string literal with names separated by commas and no spaces:
    // "a,b" makes the rows "a" and "b".
    const QStringList plugins = QStringLiteral(KORVANEL_PLUGINS).split(QLatin1Char(','));
    for (const QString &name : plugins)
        QTest::newRow(qPrintable(name)) << name;
}

void TestStagedPlugins::exportsOnlyEntryPoints()
{
    QFETCH(QString, name);

    const QString path = TestHost::pluginPath(name);
    QString error;
    QStringList symbols = exportedSymbols(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(path, error)));

    QStringList missing;
    for (const char *entry : {"qt_plugin_instance", "qt_plugin_query_metadata_v2"}) {
        // Does two jobs: the count shows whether the entry point is there exactly once, and its
        // removal leaves only unwanted symbols in the list.
        if (symbols.removeAll(QLatin1String(entry)) != 1)
            missing.append(QLatin1String(entry));
    }
    // Makes the report independent of the order in the symbol table.
    symbols.sort();
    QStringList extra;
    for (const QString &symbol : std::as_const(symbols))
        extra.append(readable(symbol));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 lacks %2").arg(path, missing.join(QStringLiteral(", ")))));
    QVERIFY2(extra.isEmpty(),
             qPrintable(QStringLiteral("%1 also exports:\n  %2").arg(path, extra.join(QStringLiteral("\n  ")))));
}

void TestStagedPlugins::carriesDialogIcons_data()
{
    QTest::addColumn<QString>("name");
    // The plug-ins that show the open and save dialog.
    for (const char *name : {"gdriveapp", "gdrivefiles", "hubicstore"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestStagedPlugins::carriesDialogIcons()
{
    QFETCH(QString, name);

    // This program embeds no resource: what appears comes from the plug-in,
    // and goes with it.
    for (const QString &icon : DialogIcons)
        QVERIFY2(!QFile::exists(icon), qPrintable(icon));

    {
        // Loading the library is enough to make the icons appear: no plug-in instance is created.
        QLibrary library(TestHost::pluginPath(name));
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        // A QLibrary does not unload when destroyed, so the guard does it, also when a check below
        // returns early. Declared after the library, it runs while that object still exists.
        const auto unload = qScopeGuard([&library] { library.unload(); });
        for (const QString &icon : DialogIcons) {
            // Null when the resource is absent and also when it cannot be decoded, so this asks
            // for more than QFile::exists().
            const QImage image(icon);
            QVERIFY2(!image.isNull(), qPrintable(icon));
            QCOMPARE(image.size(), QSize(16, 16));
            QVERIFY(!QIcon(icon).pixmap(16).isNull());
        }
    }
    // Holds only if nothing else in the process keeps the library loaded, as the unloading takes
    // place once the last user lets go. Each row therefore has to clean up before the next.
    for (const QString &icon : DialogIcons)
        QVERIFY2(!QFile::exists(icon), qPrintable(icon + QStringLiteral(" outlives the plug-in")));
}

QTEST_MAIN(TestStagedPlugins)
#include "tst_stagedplugins.moc"
