// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MESSAGEBOXLOG_H
#define MESSAGEBOXLOG_H

#include <QList>
#include <QObject>
#include <QString>

// Records every message box shown while it lives, modal or not, so that a
// test can tell how many windows a user saw.
class MessageBoxLog : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
    };

    explicit MessageBoxLog(QObject *parent = nullptr);
    ~MessageBoxLog() override;

    QList<Box> boxes() const { return m_boxes; }
    QStringList titles() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Box> m_boxes;
};

#endif // MESSAGEBOXLOG_H
