// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the import tests' documents into a folder, as the fuzzer's seeds.

#include "legacydocument.h"

#include <QDir>
#include <QFile>

#include <cstdio>

// Builds twelve full documents, one per pairing of four versions and three schemas, plus one with
// empty lists, and writes them as seed0.cla to seed12.cla; returns 2 for a wrong argument count
// and 1 when the folder or a file fails.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;

    QList<QByteArray> seeds;
    for (quint16 version : {0x0400, 0x0500, 0x0600, 0x0700}) {
        for (quint16 schema : {5, 6, 7})
            seeds.append(LegacyFiles::oneOfEverything(version, schema).bytes);
    }
    ByteBuilder empty;
    LegacyFiles::header(empty, 0x0700, 7);
    LegacyFiles::emptyLists(empty);
    seeds.append(empty.data());

    for (int i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed%1.cla").arg(i)));
        // WriteOnly truncates, so a rerun replaces older seeds; a short write also fails.
        if (!file.open(QIODevice::WriteOnly) || file.write(seeds.at(i)) != seeds.at(i).size())
            return 1;
    }
    return 0;
}
