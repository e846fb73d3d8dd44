// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logrecorder.h"

// Routes Qt's message handler, a plain function without an object, to the living recorder through
// a static pointer, so only one recorder may live at a time.
LogRecorder *LogRecorder::s_current = nullptr;

LogRecorder::LogRecorder()
{
    // Set before the handler goes in, since handle() dereferences it unchecked; the destructor
    // goes in the reverse order.
    s_current = this;
    m_previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const bool hasContext = context.file || context.line || context.function;
    s_current->m_entries.append({type, text, QString::fromUtf8(context.category), hasContext});
    if (s_current->m_previous)
        s_current->m_previous(type, context, text);
}
