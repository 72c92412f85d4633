/*
 * Walks a stack into an array of raw addresses, then turns each address into text in a buffer the
 * caller supplies. The addresses come from the calling thread itself or from the saved registers
 * of a stopped one, and both kinds can go to describeStackFrame, which writes through TextOut.
 * Those steps keep their data in fixed local arrays; only currentStackFrames, which chains capture
 * and description, builds a vector and Qt strings.
 */
#include "platform/diagnostics/stack_frames.h"

#include "platform/diagnostics/windows/stack_frame_text.h"

#include <windows.h>

#include <vector>

namespace norvale::platform {

namespace {

// Appends to a fixed buffer and cuts off what does not fit: m_size never passes m_room.
class TextOut {
public:
    TextOut(char* out, std::size_t room) : m_out(out), m_room(room) {}
    void text(const char* s)
    {
        while (*s != '\0' && m_size < m_room) {
            m_out[m_size++] = *s++;
        }
    }
    // Lower-case hexadecimal, as QString::arg(value, 0, 16) writes it.
    void hex(quintptr value)
    {
        char digits[2 * sizeof(quintptr)];
        int count = 0;
        // Runs at least once, so zero gives "0". Digits come out lowest first: 0x1a3 is stored as
        // 3, a, 1 and written backwards below.
        do {
            digits[count++] = "0123456789abcdef"[value % 16];
            value /= 16;
        } while (value != 0);
        while (count > 0 && m_size < m_room) {
            m_out[m_size++] = digits[--count];
        }
    }
    void wide(const wchar_t* s)
    {
        // A size of 0 would make the conversion return the length it needs without writing, and
        // m_size would then pass m_room.
        if (m_size >= m_room) {
            return;
        }
        const int written = WideCharToMultiByte(CP_UTF8, 0, s, -1, m_out + m_size,
                                                static_cast<int>(m_room - m_size), nullptr, nullptr);
        if (written > 0) {
            m_size += static_cast<std::size_t>(written) - 1; // without the terminating zero
        } else {
            // m_size has not moved, so this overwrites anything the failed conversion left.
            text("?"); // longer than the room left
        }
    }
    std::size_t size() const { return m_size; }

private:
    char* m_out;
    std::size_t m_room;
    std::size_t m_size = 0;
};

} // namespace

// Kept out of line so that the one frame skipped is this function's own, not its caller's.
__attribute__((noinline)) int captureStackFrames(void** frames, int maxFrames)
{
    // This function's own frame is left out; the empty statement after the call keeps the frame
    // there (the call must not become a jump that reuses it).
    const USHORT count = CaptureStackBackTrace(1, static_cast<DWORD>(maxFrames), frames, nullptr);
    asm volatile("" ::: "memory");
    return count;
}

int captureStackFramesFrom(const CONTEXT& stopped, void** frames, int maxFrames)
{
#if defined(__x86_64__) || defined(_M_X64)
    // A copy, because each unwind step overwrites the registers with the caller's.
    CONTEXT context = stopped;
    int count = 0;
    while (count < maxFrames && context.Rip != 0) {
        frames[count++] = reinterpret_cast<void*>(context.Rip);
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function == nullptr) {
            // A function without unwind data leaves the stack as it found it: the return address is
            // on top.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            // Pops the 8-byte return address, as the function's own return would.
            context.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            // Called for its effect on context, which moves to the caller's Rip and Rsp; the
            // handler outputs go unused.
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisherFrame, nullptr);
        }
    }
    return count;
#else
    (void)stopped;
    (void)frames;
    (void)maxFrames;
    return 0;
#endif
}

std::size_t describeStackFrame(const void* address, char* out, std::size_t room)
{
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module)) {
        const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
        if (length == 0) {
            name[0] = L'?';
            name[1] = L'\0';
        } else {
            // A path cut short reports MAX_PATH as its length, so the zero then goes into the last
            // element.
            name[length < MAX_PATH ? length : MAX_PATH - 1] = L'\0';
        }
    }
    TextOut text(out, room);
    text.wide(name);
    text.text("(+0x");
    // A module's handle is its base address. With no module it stays null, and the offset equals
    // the address: 0x1a3f gives "?(+0x1a3f) [0x1a3f]".
    text.hex(reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(module));
    text.text(") [0x");
    text.hex(reinterpret_cast<quintptr>(address));
    text.text("]");
    return text.size();
}

__attribute__((noinline)) QStringList currentStackFrames(int maxFrames)
{
    std::vector<void*> frames(static_cast<std::size_t>(maxFrames) + 1);
    // One more than asked for: this function's own frame is left out.
    const int count = captureStackFrames(frames.data(), maxFrames + 1);
    QStringList lines;
    // With maxFrames 4, up to 5 addresses are captured and entries 1 to 4 become lines.
    for (int i = 1; i < count; ++i) {
        char text[kStackFrameTextBytes];
        lines << QString::fromUtf8(text,
                                   static_cast<qsizetype>(describeStackFrame(frames[i], text, sizeof(text))));
    }
    return lines;
}

} // namespace norvale::platform
