#include "X87Thread.h"

#include <exception>
#include <stdexcept>
#include <thread>

namespace HostTest
{
namespace
{
#if defined(__i386__) || defined(__x86_64__)
void setControlWord (std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

std::uint16_t controlWord()
{
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}
#endif
} // namespace

bool haveX87()
{
#if defined(__i386__) || defined(__x86_64__)
    return true;
#else
    return false;
#endif
}

std::uint16_t runOnX87DoublePrecisionThread (const std::function<void()>& work)
{
#if defined(__i386__) || defined(__x86_64__)
    std::exception_ptr error;
    std::uint16_t after = 0;

    std::thread thread (
        [&]
        {
        try
        {
            setControlWord (x87DoublePrecision);

            if (controlWord() != x87DoublePrecision)
                throw std::runtime_error ("the x87 control word did not take 0x027F");

            work();
            after = controlWord();
        }
        catch (...)
        {
            error = std::current_exception();
        }
    });

    thread.join();

    if (error)
        std::rethrow_exception (error);

    return after;
#else
    (void) work;
    throw std::logic_error ("no x87 unit on this processor");
#endif
}
} // namespace HostTest
