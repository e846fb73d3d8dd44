// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOGRECORDER_H
#define LOGRECORDER_H

#include <QList>
#include <QString>
#include <QtGlobal>

// Records every message logged while it lives, then hands it on to the
// handler installed before it (so QTest::ignoreMessage keeps working).
class LogRecorder
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
        QString category;
        bool hasContext; // a file, line or function was attached
    };

    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    const QList<Entry> &entries() const { return m_entries; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    static LogRecorder *s_current;
};

#endif // LOGRECORDER_H
