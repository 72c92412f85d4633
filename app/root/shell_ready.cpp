/*
 * Reduces the bootstrap and two sign-in flags to one bool; the flags are watched only once the
 * bootstrap has succeeded.
 */
#include "app/root/shell_ready.h"

#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"

namespace norvale::app {

bool shellReady(platform::Ref ref)
{
    const platform::AsyncValue<void> bootstrap = ref.watch(shell::bootstrapProvider);
    return bootstrap.hasValue() && !bootstrap.hasError() && ref.watch(shell::authedProvider).has_value() &&
           ref.watch(shell::onboardedProvider).has_value();
}

} // namespace norvale::app
