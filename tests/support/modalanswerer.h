// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// What a test saw of a message box it answered.
struct SeenMessageBox
{
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::TextFormat textFormat = Qt::AutoText;
};

// Answers the next modal widget of a kind from a timer, the way a user would,
// while the code under test sits in the widget's exec(). Several answerers may
// be armed at once; each takes a widget that no other answerer has taken.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    void answerMessageBox(QMessageBox::StandardButton button, int timeoutMs = 10000);
    void answerWidget(const char *className, std::function<void(QWidget *)> action, int timeoutMs = 10000);

    bool done() const;
    bool timedOut() const;
    SeenMessageBox seen() const;

private:
    void poll();

    QTimer m_timer;
    QByteArray m_className;
    std::function<void(QWidget *)> m_action;
    int m_remainingPolls = 0;
    bool m_done = false;
    bool m_timedOut = false;
    SeenMessageBox m_seen;
};

#endif // MODALANSWERER_H
