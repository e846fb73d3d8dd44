// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "modalanswerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QList>

namespace {
// Polls for the active modal widget and, once a visible one of the wanted class turns up, claims
// it in a list shared by all answerers and runs the action on it. The timer fires in the event
// loop of the widget's exec(), so an answerer must be armed before the call that opens the widget.
// Polls that find nothing count down to the timeout.
constexpr int PollIntervalMs = 10;

// Widgets already taken by an answerer, so that two armed answerers never act
// on the same one.
QList<QPointer<QWidget>> &takenWidgets()
{
    static QList<QPointer<QWidget>> taken;
    // A QPointer turns null when its widget is deleted; such entries are dropped, and a new widget
    // at an old address does not pass for a taken one.
    taken.removeAll(nullptr);
    return taken;
}

QWidget *nextModal(const QByteArray &className)
{
    QWidget *widget = QApplication::activeModalWidget();
    // inherits() also matches subclasses of the named class.
    if (!widget || !widget->isVisible() || !widget->inherits(className.constData()))
        return nullptr;
    if (takenWidgets().contains(widget))
        return nullptr;
    return widget;
}
}

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(PollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::answerMessageBox(QMessageBox::StandardButton button, int timeoutMs)
{
    answerWidget(
        "QMessageBox",
        [this, button](QWidget *widget) {
            // The cast holds because nextModal() has matched the class name.
            auto *box = static_cast<QMessageBox *>(widget);
            m_seen.title = box->windowTitle();
            m_seen.text = box->text();
            m_seen.informativeText = box->informativeText();
            m_seen.icon = box->icon();
            m_seen.buttons = box->standardButtons();
            m_seen.defaultButton = box->defaultButton()
                                       ? box->standardButton(static_cast<QAbstractButton *>(box->defaultButton()))
                                       : QMessageBox::NoButton;
            m_seen.textFormat = box->textFormat();
            // Without that button the box is rejected, so that exec() still returns; done() is
            // true in both cases.
            if (QAbstractButton *target = box->button(button))
                target->click();
            else
                box->reject();
        },
        timeoutMs);
}

void ModalAnswerer::answerWidget(const char *className, std::function<void(QWidget *)> action, int timeoutMs)
{
    m_className = className;
    m_action = std::move(action);
    // The default 10000 ms gives 1000 polls; 5 ms would give 0 and is raised to 1.
    m_remainingPolls = qMax(1, timeoutMs / PollIntervalMs);
    m_done = false;
    m_timedOut = false;
    m_seen = SeenMessageBox();
    m_timer.start();
}

bool ModalAnswerer::done() const
{
    return m_done;
}

bool ModalAnswerer::timedOut() const
{
    return m_timedOut;
}

SeenMessageBox ModalAnswerer::seen() const
{
    return m_seen;
}

void ModalAnswerer::poll()
{
    if (QWidget *widget = nextModal(m_className)) {
        m_timer.stop();
        // Claimed before the action runs: in a nested loop another answerer may poll while this
        // widget is still the active one.
        takenWidgets().append(widget);
        m_done = true;
        // The action may run a nested loop (a box opened from the widget):
        // the timer is stopped first so this answerer does not fire again.
        m_action(widget);
        return;
    }
    if (--m_remainingPolls <= 0) {
        m_timer.stop();
        m_timedOut = true;
    }
}
