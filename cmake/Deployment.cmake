# The deployment values of a build: the servers the application talks to. The defaults are a
# development build against the local development server (`vextaro-dev-server` on 8787 and
# 8788), which `scripts/run` and the tests start; a release build passes its own with -D.
set(VX_API_ORIGIN "http://127.0.0.1:8787" CACHE STRING "Server origin (API_ORIGIN)")
set(VX_OAUTH_CLIENT_ID "client_development" CACHE STRING "OAUTH_CLIENT_ID")
set(VX_OAUTH_DOMAIN "http://127.0.0.1:8788" CACHE STRING "OAUTH_DOMAIN")
set(VX_OAUTH_REDIRECT_URI "http://127.0.0.1:8789/callback" CACHE STRING "OAUTH_REDIRECT_URI")
set(VX_SENTRY_DSN "" CACHE STRING "SENTRY_DSN")
set(VX_SENTRY_ENV "development" CACHE STRING "SENTRY_ENV")
set(VX_POSTHOG_API_KEY "" CACHE STRING "POSTHOG_API_KEY")
set(VX_POSTHOG_HOST "http://127.0.0.1:8790" CACHE STRING "POSTHOG_HOST")

# The identity service's user-management base is a constant of the build. A sign-in domain on
# this machine is the development server's identity provider, which plays it there; any other
# domain signs in through WorkOS.
if(VX_OAUTH_DOMAIN MATCHES "^(http://)?(127\\.0\\.0\\.1|localhost)(:[0-9]+)?/?$")
  string(REGEX REPLACE "^(http://)?([^/]+)/?$" "http://\\2/user_management" vx_default_user_management_base
         "${VX_OAUTH_DOMAIN}")
else()
  set(vx_default_user_management_base "https://api.workos.com/user_management")
endif()
set(VX_USER_MANAGEMENT_BASE "${vx_default_user_management_base}" CACHE STRING
    "The identity service's user-management base URL")
