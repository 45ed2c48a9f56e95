/*
 * Carries window messages as Qt events of one private type: post queues an event to the window's
 * receiver object, which passes the three values on to the message procedure. Queued events wait
 * for the event loop unless one of the two deliver functions flushes them early.
 */
#include "qtpost/QtMessageWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace korvan {

namespace {

QEvent::Type messageEventType()
{
    // Registered once, on first use, so that posting, receiving and flushing all agree on the
    // number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam)
        : QEvent(messageEventType()), message(message), wParam(wParam), lParam(lParam)
    {
    }
    const unsigned message;
    const std::uintptr_t wParam;
    const std::uintptr_t lParam;
};

class Receiver : public QObject {
public:
    explicit Receiver(MessageProcedure procedure) : m_procedure(std::move(procedure)) {}

protected:
    void customEvent(QEvent* event) override
    {
        // The cast below is valid only for our own event type.
        if (event->type() != messageEventType())
            return;
        const auto* m = static_cast<const MessageEvent*>(event);
        m_procedure(m->message, m->wParam, m->lParam);
    }

private:
    MessageProcedure m_procedure;
};

// Qt drops the events still posted to an object when it is destroyed.
class QtMessageWindow : public MessageWindow {
public:
    explicit QtMessageWindow(MessageProcedure procedure) : m_receiver(std::move(procedure)) {}

    void post(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam) override
    {
        // Qt takes ownership of the event and deletes it after delivery, so it must come from new.
        QCoreApplication::postEvent(&m_receiver, new MessageEvent(message, wParam, lParam));
    }
    void deliverPending() override
    {
        QCoreApplication::sendPostedEvents(&m_receiver, messageEventType());
    }

private:
    Receiver m_receiver;
};

} // namespace

std::unique_ptr<MessageWindow> QtMessageWindows::create(MessageProcedure procedure)
{
    return std::make_unique<QtMessageWindow>(std::move(procedure));
}

void QtMessageWindows::deliverAllPending()
{
    // A null receiver selects every object with such events pending.
    QCoreApplication::sendPostedEvents(nullptr, messageEventType());
}

} // namespace korvan
