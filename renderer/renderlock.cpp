#include "renderer/renderlock.h"

#include <atomic>

#include "platform/os/sync.h"

namespace {

std::atomic<uint32_t> g_lockWord{0};
std::atomic<uint32_t> g_owner{0};

os::Event& releasedEvent()
{
    static os::Event event(os::Event::Reset::Auto);
    return event;
}

} // namespace

ZephRenderLock::ZephRenderLock(uint32_t token)
{
    for (;;) {
        if (g_lockWord.exchange(token) == 0) {
            g_owner.store(token);
            m_owns = true;
            return;
        }
        if (g_owner.load() == token)
            return;
        releasedEvent().wait();
    }
}

ZephRenderLock::~ZephRenderLock()
{
    if (!m_owns)
        return;
    g_owner.store(0);
    g_lockWord.exchange(0);
    releasedEvent().set();
}
