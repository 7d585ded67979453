#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>

struct mpv_handle;
struct mpv_node;

namespace velnora {

// The MediaPlayer's operations, run strictly in the order they were issued:
// each step runs once mpv has answered the request of the step before it, and
// only while the player says it is ready (see the constructor). A step sends
// at most one request (command, commandNode or setProperty); the queue then
// waits for mpv's reply, which the player hands to finishRequest() from its
// event loop. Runs on the thread that owns the player.
class MpvRequestQueue {
public:
    using ReplyHandler = std::function<void(int error, const mpv_node *result)>;
    using Step = std::function<void()>;

    // `ready` tells whether the player can run a step now (besides the queue
    // waiting for no reply); asked before every step.
    explicit MpvRequestQueue(std::function<bool()> ready);

    // The handle requests go to; null stops the queue.
    void setHandle(mpv_handle *handle) { m_handle = handle; }

    // Queues a step and runs what can run.
    void enqueue(Step step);
    // Runs queued steps for as long as they can run; call it when the
    // player's readiness may have changed.
    void pump();
    // Drops the queued steps and the handler of the awaited reply.
    void clear();

    // Requests, sent from a step. A request mpv refuses at once calls
    // onReply with its error right away, and the queue does not wait.
    void command(const QList<QByteArray> &args, ReplyHandler onReply = {});
    void commandNode(mpv_node *args, ReplyHandler onReply);
    void setProperty(const char *name, const char *value);

    // mpv's reply to request `id` (its reply_userdata); anything but the
    // awaited reply is ignored. Calls the request's handler, then runs on.
    void finishRequest(quint64 id, int error, const mpv_node *result);

private:
    bool canRun() const;
    void await(quint64 id, ReplyHandler onReply);

    std::function<bool()> m_ready;
    mpv_handle *m_handle = nullptr;
    std::deque<Step> m_steps;
    quint64 m_awaitedReply = 0;
    quint64 m_nextReply = 1;
    ReplyHandler m_replyHandler;
    bool m_pumping = false;
};

}  // namespace velnora
