// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target: the import's reading code over arbitrary bytes.

#include "korvanelreader.h"
#include "object.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the input without copying it, so data must outlive every use of bytes; both end with
    // this call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    InputStream in;
    in.setDevice(&buffer);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setVersion(QDataStream::Qt_4_6);

    KorvanelImportPlugin plugin;
    // These three types are how the reader refuses input. Anything else thrown leaves the function
    // and stops the fuzzer.
    try {
        plugin.loadKorvanelData(in);
    } catch (const QString &) {
    } catch (const CArchiveException &) {
    } catch (const char *) {
    }
    return 0;
}
