#pragma once

// One native event stream shared by all listeners of a provider, with the last item it delivered.
//
// A native stream closes its sink when its last listener cancels. A provider that hands one stream
// to every page therefore keeps a quiet listener of its own on it, so the stream stays open while
// pages come and go, and remembers the last item. When the core ends the stream, the provider is
// invalidated: watchers get a fresh stream (providers().watch tells them), later readers a new one.
// A page or controller that listens for as long as it lives uses listenToSharedStream, which
// listens again to each stream the provider rebuilds.

#include "platform/async/stream.h"
#include "platform/state/provider_container.h"

#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvale::core {

template <typename T> class SharedEventStream {
public:
    SharedEventStream() = default;

    // Keeps `source` open for the life of `ref`'s provider instance; invalidates `self` (the provider
    // whose value this becomes) once the core ends the stream.
    static SharedEventStream keep(platform::Ref ref, const platform::ProviderBase& self,
                                  platform::Stream<T> source)
    {
        SharedEventStream shared;
        shared.m_state = std::make_shared<State>();
        shared.m_state->stream = source;
        std::weak_ptr<State> weak = shared.m_state;
        const platform::ProviderBase* provider = &self;
        ref.own(source.listen(
            [weak](const T& item) {
                if (auto state = weak.lock()) {
                    state->last = item;
                }
            },
            // Error items are for the real listeners; the keeper only keeps the stream open.
            [](std::exception_ptr) {},
            [ref, provider] {
                // Not from inside the stream's own delivery: on the next turn of the event loop.
                QTimer::singleShot(0, [ref, provider] {
                    if (ref.isAlive()) {
                        ref.container().invalidate(*provider);
                    }
                });
            }));
        return shared;
    }

    platform::Stream<T> stream() const { return m_state ? m_state->stream : platform::Stream<T>(); }

    platform::Subscription listen(std::function<void(const T&)> onData,
                                  std::function<void(std::exception_ptr)> onError = {},
                                  std::function<void()> onDone = {}) const
    {
        return stream().listen(std::move(onData), std::move(onError), std::move(onDone));
    }

    // The last item the stream delivered, or nothing before the first.
    std::optional<T> lastItem() const { return m_state ? m_state->last : std::nullopt; }

    // The same shared stream.
    bool operator==(const SharedEventStream& other) const { return m_state == other.m_state; }

private:
    struct State {
        platform::Stream<T> stream;
        std::optional<T> last;
    };
    std::shared_ptr<State> m_state;
};

// Listens to the shared stream of `provider` and, each time the provider is rebuilt (the core ended
// the stream), to the new one, until the returned subscription is dropped. Reads the provider first
// and throws as ProviderContainer::read does.
template <typename T>
[[nodiscard]] platform::Subscription
listenToSharedStream(platform::ProviderContainer& container,
                     const platform::Provider<SharedEventStream<T>>& provider,
                     std::function<void(const T&)> onData, std::function<void(std::exception_ptr)> onError)
{
    struct Listening {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        platform::Subscription items;
        platform::Subscription rebuilt;

        void listenTo(const SharedEventStream<T>& stream) { items = stream.listen(onData, onError); }
    };
    auto listening = std::make_shared<Listening>();
    listening->onData = std::move(onData);
    listening->onError = std::move(onError);
    std::weak_ptr<Listening> weak = listening;
    listening->rebuilt = container.watch(provider, [weak](const SharedEventStream<T>& stream) {
        if (auto alive = weak.lock()) {
            alive->listenTo(stream);
        }
    });
    listening->listenTo(container.read(provider));
    return platform::Subscription([listening] {
        listening->rebuilt.cancel();
        listening->items.cancel();
    });
}

} // namespace norvale::core
