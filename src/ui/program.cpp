#include "ui/program.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/log.hpp"
#include "ui/interface.hpp"

namespace qm::ui {
namespace {

log::Logger logger{"quillmarsh_launcher::ui"};

class SystemClipboard : public Clipboard {
public:
    explicit SystemClipboard(WindowHost*& host) : host_(host) {}
    std::string read() override { return host_ ? host_->read_clipboard() : std::string(); }
    void write(const std::string& text) override {
        if (host_) host_->write_clipboard(text);
    }

private:
    WindowHost*& host_;
};

// The text of what `call` threw; nothing when it returned.
template <class F>
std::optional<std::string> failure_of(F&& call) {
    try {
        call();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("unknown exception");
    }
}

// The message that answers a job or stream that threw: its task's own, else `JobFailed`.
Message failure_message(FailureMapping& mapping, std::string error) {
    logger.error("a background job failed", {{"error", error}});
    if (mapping) {
        std::optional<Message> mapped;
        if (!failure_of([&] { mapped = mapping(error); }) && mapped) return std::move(*mapped);
        logger.error("the failure message of a job could not be made");
    }
    return JobFailed{std::move(error)};
}

// What a job answers: its message, or the failure's when it threw.
Message answer(MoveOnlyFunction<Message()>& job, FailureMapping& mapping) {
    std::optional<Message> message;
    auto error = failure_of([&] {
        if (!job) throw std::logic_error("a task without a job");
        message = job();
    });
    if (!error) return std::move(*message);
    return failure_message(mapping, std::move(*error));
}

// Lets threads wake the GUI thread for as long as the program lives, and not a moment after.
struct Waker {
    std::mutex mutex;
    QObject* target = nullptr;
    std::function<void()> on_wake;
};

}  // namespace

struct Program::Impl {
    struct Running {
        Subscription subscription;
        TimerHandle timer;
        Sink sink;
        std::function<void()> disconnect;
    };

    Impl(Application& a, const ProgramSettings& settings)
        : app(a),
          waker(std::make_shared<Waker>()),
          queue(std::make_shared<MessageQueue>([w = std::weak_ptr<Waker>(waker)] {
              auto waker = w.lock();
              if (!waker) return;
              std::lock_guard lock(waker->mutex);
              if (waker->target) QMetaObject::invokeMethod(waker->target, [waker] { waker->on_wake(); }, Qt::QueuedConnection);
          })),
          clipboard(host_ptr),
          runtime(settings.runtime) {
        waker->target = &context;
        waker->on_wake = [this] { process_queue(); };
        blink.setSingleShot(true);
        QObject::connect(&blink, &QTimer::timeout, &context, [this] {
            host->request_redraw();
            schedule_blink();
        });
        host = std::make_unique<WindowHost>(
            settings.window,
            WindowHost::Callbacks{.event = [this](const Event& e) { on_event(e); },
                                  .window_event = [this](const WindowEvent& e) { on_window_event(e); },
                                  .paint = [this](QPainter& p, Size size) { paint(p, size); }});
        host_ptr = host.get();
    }

    ~Impl() {
        {
            std::lock_guard lock(waker->mutex);
            waker->target = nullptr;
        }
        started = false;  // events of the closing window run no update any more
        for (auto& [id, running] : subscriptions) stop(running);
        for (auto& sink : streams) sink.close();  // the producers are asked to stop; the runtime waits a while
        blink.stop();
        host.reset();
        host_ptr = nullptr;
    }

    void start(Task first) {
        started = true;
        update_subscriptions();
        rebuild();
        run(std::move(first));
        finish_batch();
    }

    void process_queue() {
        // Window commands deliver Qt events on the spot (hiding sends a focus change): a call from inside one
        // leaves the messages to the next wake-up, so that they keep their order. Whatever arrives after the
        // drain has posted that wake-up already.
        if (!started || processing) return;
        std::vector<Message> messages = queue->drain();
        if (messages.empty()) return;
        processing = true;
        for (auto& m : messages) {
            run(app.update(std::move(m)));
            update_subscriptions();
            if (exiting) break;
        }
        processing = false;
        if (exiting) return;
        rebuild();
        finish_batch();
    }

    void rebuild() {
        ui.renderer().set_theme(app.theme());
        ui.rebuild(app.view(), host->size());
        fresh_layout = true;
    }

    // The widget operations of the batch run on the tree the batch produced.
    void finish_batch() {
        for (const auto& op : std::exchange(pending_operations, {})) ui.operate(op);
        host->set_cursor(ui.cursor_shape());
        host->request_redraw();
        schedule_blink();
    }

    void run(Task task) {
        for (auto& step : std::move(task).take_steps()) {
            std::visit(
                [&](auto& s) {
                    using S = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<S, Task::Emit>) {
                        queue->push(std::move(s.message));
                    } else if constexpr (std::is_same_v<S, Task::Perform>) {
                        auto job = [q = queue, fn = std::move(s.job), fail = std::move(s.on_failure)]() mutable {
                            q->push(answer(fn, fail));
                        };
                        if (s.blocking) runtime.spawn_blocking(std::move(job));
                        else runtime.spawn(std::move(job));
                    } else if constexpr (std::is_same_v<S, Task::Stream>) {
                        start_stream(std::move(s));
                    } else if constexpr (std::is_same_v<S, Task::Delay>) {
                        runtime.after(s.after, [q = queue, m = std::move(s.message)] { q->push(m); });
                    } else if constexpr (std::is_same_v<S, Task::Window>) {
                        if (s.command == WindowCommand::Exit) {
                            exiting = true;
                            QCoreApplication::exit(0);
                        } else {
                            host->run(s.command);
                        }
                    } else if constexpr (std::is_same_v<S, Task::WindowQuery>) {
                        if (s.reply) queue->push(s.reply(host->info()));
                    } else if constexpr (std::is_same_v<S, Task::Widget>) {
                        pending_operations.push_back(std::move(s.operation));
                    } else if constexpr (std::is_same_v<S, Task::ClipboardWrite>) {
                        host->write_clipboard(s.text);
                    }
                },
                step);
        }
    }

    // A stream's sink of its own, kept until the end so that the end can stop the producer; a producer that
    // throws still closes with one message (its failure's).
    void start_stream(Task::Stream s) {
        std::erase_if(streams, [](const Sink& sink) { return !sink.is_open(); });
        Sink sink(queue);
        streams.push_back(sink);
        auto fail = std::make_shared<FailureMapping>(std::move(s.on_failure));
        auto body = [sink, fail, fn = std::move(s.producer)]() mutable {
            if (auto error = failure_of([&] { fn(sink); })) sink(failure_message(*fail, std::move(*error)));
            sink.close();  // ended: nothing more comes from it
        };
        if (!s.own_thread) return runtime.spawn_blocking(std::move(body));
        if (!runtime.spawn_thread(std::move(body))) {
            sink(failure_message(*fail, "no thread could be started for the stream"));
            sink.close();
        }
    }

    void update_subscriptions() {
        std::map<std::string, Running> next;
        for (auto& sub : app.subscription()) {
            std::string id = sub.identity();
            if (next.count(id)) continue;  // the first of two equal sources counts
            if (auto it = subscriptions.find(id); it != subscriptions.end()) {
                next.emplace(id, std::move(it->second));
                subscriptions.erase(it);
            } else {
                next.emplace(id, begin(std::move(sub)));
            }
        }
        for (auto& [id, running] : subscriptions) stop(running);
        subscriptions = std::move(next);
    }

    Running begin(Subscription sub) {
        Running r{std::move(sub), {}, Sink(queue), {}};
        if (const auto* t = std::get_if<Subscription::Timer>(&r.subscription.source)) {
            r.timer = runtime.every(t->period, [sink = r.sink, tick = t->tick](Clock::time_point due) { sink(tick(due)); });
        } else if (const auto* e = std::get_if<Subscription::External>(&r.subscription.source)) {
            if (e->connect) r.disconnect = e->connect(r.sink);
        }
        return r;
    }

    static void stop(Running& r) {
        r.timer.cancel();
        r.sink.close();
        if (r.disconnect) std::exchange(r.disconnect, {})();
    }

    void on_event(const Event& event) {
        const auto outcome = ui.on_event(event, &clipboard);
        for (const auto& m : outcome.messages) queue->push(m);
        if (outcome.status == EventStatus::Ignored) {
            const KeyEvent* key = nullptr;
            bool pressed = false;
            if (const auto* p = std::get_if<KeyPressed>(&event)) key = &p->key, pressed = true;
            if (const auto* r = std::get_if<KeyReleased>(&event)) key = &r->key;
            if (key)
                for (auto& [id, running] : subscriptions)
                    if (const auto* k = std::get_if<Subscription::Keys>(&running.subscription.source))
                        if (auto m = k->filter(*key, pressed)) queue->push(std::move(*m));
        }
        host->set_cursor(ui.cursor_shape());
        if (outcome.redraw) host->request_redraw();
        schedule_blink();
        process_queue();
    }

    void on_window_event(const WindowEvent& event) {
        for (auto& [id, running] : subscriptions)
            if (const auto* w = std::get_if<Subscription::WindowEvents>(&running.subscription.source))
                if (auto m = w->filter(event)) queue->push(std::move(*m));
        process_queue();
    }

    void paint(QPainter& painter, Size size) {
        if (!started) return;
        if (!(size == ui.layout().bounds.size()) && size.width > 0 && size.height > 0) rebuild();
        ui.draw(painter);
        if (std::exchange(fresh_layout, false)) ui.renderer().end_frame();
        ++frames;
    }

    void schedule_blink() {
        const auto now = Clock::now();
        if (auto next = ui.next_blink(now)) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
            blink.start(int(std::max<std::int64_t>(1, wait.count())));
        } else {
            blink.stop();
        }
    }

    Application& app;
    QObject context;
    std::shared_ptr<Waker> waker;
    std::shared_ptr<MessageQueue> queue;
    Interface ui;
    WindowHost* host_ptr = nullptr;
    SystemClipboard clipboard;
    QTimer blink;
    std::unique_ptr<WindowHost> host;
    std::map<std::string, Running> subscriptions;
    std::vector<Sink> streams;  // the running streams' (closed ones are pruned when a stream starts)
    std::vector<WidgetOperation> pending_operations;
    bool started = false;
    bool processing = false;
    bool exiting = false;
    bool fresh_layout = false;
    std::uint64_t frames = 0;
    // Last, so that it is the first to go: its threads are joined before anything they could reach.
    Runtime runtime;
};

void report_unhandled([[maybe_unused]] const Message& message) {
#ifndef NDEBUG
    int status = 0;
    char* name = abi::__cxa_demangle(message.type().name(), nullptr, nullptr, &status);
    const std::string type = status == 0 && name ? name : message.type().name();
    std::free(name);
    logger.warn("a message of a type the application does not handle was dropped", {{"type", type}});
#endif
}

Program::Program(Application& app, const ProgramSettings& settings) : impl_(std::make_unique<Impl>(app, settings)) {}
Program::~Program() = default;

void Program::start(Task first) { impl_->start(std::move(first)); }

int Program::exec() {
    // An exit decided before the loop runs (a window event during the start drains the queue on the spot) found
    // no loop to end: the toolkit ignores an exit outside its loop, which would then run with no way out.
    if (impl_->exiting) return 0;
    return QGuiApplication::exec();
}

WindowHost& Program::window() { return *impl_->host; }
Interface& Program::interface() { return impl_->ui; }
Runtime& Program::runtime() { return impl_->runtime; }
Sink Program::sink() const { return Sink(impl_->queue); }
std::uint64_t Program::frames() const { return impl_->frames; }
void Program::process_queue() { impl_->process_queue(); }

}  // namespace qm::ui
