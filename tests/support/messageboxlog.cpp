// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "messageboxlog.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

// Watches the events of the whole application and notes the title and text a QMessageBox has when
// it is shown.
MessageBoxLog::MessageBoxLog(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

MessageBoxLog::~MessageBoxLog()
{
    qApp->removeEventFilter(this);
}

QStringList MessageBoxLog::titles() const
{
    QStringList titles;
    for (const Box &box : m_boxes)
        titles.append(box.title);
    return titles;
}

bool MessageBoxLog::eventFilter(QObject *watched, QEvent *event)
{
    // Each Show event adds an entry, so a box hidden and shown again counts twice.
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<QMessageBox *>(watched))
            m_boxes.append({box->windowTitle(), box->text()});
    }
    // The base filter returns false, so the box still gets its event.
    return QObject::eventFilter(watched, event);
}
