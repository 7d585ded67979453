/*
 * Runs queued steps one after another: pump() takes the front step, the step sends a request, and
 * await() notes its id, which makes canRun() hold back the rest. finishRequest() clears that id,
 * calls the handler and pumps again. Ids count up from 1, which leaves 0 free to mean that no
 * reply is awaited.
 */
#include "player/mpv_request_queue.h"

#include <mpv/client.h>

#include <vector>

namespace velnora {

MpvRequestQueue::MpvRequestQueue(std::function<bool()> ready) : m_ready(std::move(ready)) {}

bool MpvRequestQueue::canRun() const
{
    return m_handle && m_awaitedReply == 0 && m_ready();
}

void MpvRequestQueue::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    pump();
}

void MpvRequestQueue::pump()
{
    // A step may itself call enqueue(): the nested pump returns here, and the loop below takes the
    // new step in its turn.
    if (m_pumping)
        return;
    m_pumping = true;
    while (canRun() && !m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
    }
    m_pumping = false;
}

// The awaited id stays set, so steps queued after this still wait for the outstanding reply, which
// then finds no handler.
void MpvRequestQueue::clear()
{
    m_steps.clear();
    m_replyHandler = {};
}

void MpvRequestQueue::await(quint64 id, ReplyHandler onReply)
{
    m_awaitedReply = id;
    m_replyHandler = std::move(onReply);
}

void MpvRequestQueue::command(const QList<QByteArray> &args, ReplyHandler onReply)
{
    std::vector<const char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const quint64 id = m_nextReply++;
    const int rc = mpv_command_async(m_handle, id, argv.data());
    if (rc < 0) {
        if (onReply)
            onReply(rc, nullptr);
        return;
    }
    await(id, std::move(onReply));
}

void MpvRequestQueue::commandNode(mpv_node *args, ReplyHandler onReply)
{
    const quint64 id = m_nextReply++;
    const int rc = mpv_command_node_async(m_handle, id, args);
    if (rc < 0) {
        if (onReply)
            onReply(rc, nullptr);
        return;
    }
    await(id, std::move(onReply));
}

void MpvRequestQueue::setProperty(const char *name, const char *value)
{
    const quint64 id = m_nextReply++;
    const char *data = value;
    if (mpv_set_property_async(m_handle, id, name, MPV_FORMAT_STRING, &data) >= 0)
        await(id, {});
}

void MpvRequestQueue::finishRequest(quint64 id, int error, const mpv_node *result)
{
    if (id == 0 || id != m_awaitedReply)
        return;
    // Cleared before the handler runs, so that it can send a request of its own; pump() then sees
    // the new id and waits.
    m_awaitedReply = 0;
    ReplyHandler handler = std::move(m_replyHandler);
    m_replyHandler = {};
    if (handler)
        handler(error, result);
    pump();
}

}  // namespace velnora
