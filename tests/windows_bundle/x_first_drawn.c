/*
 * Starts a program and watches the X screen for its window, as a user sees it:
 *
 *   x_first_drawn [--name NAME] [--timeout SECONDS] [--settle MS] [--keep] -- PROGRAM [ARGS...]
 *
 * From the start of PROGRAM (a Windows program under wine, say) it waits for an X window named NAME
 * to be mapped, then reads the middle of that window again and again. The window counts as drawn at
 * the first reading that holds more than one colour there, and as settled once its pixels stayed the same for
 * MS milliseconds (default 300). A reading taken after the map and before the drawing where every
 * pixel read is black is a black frame: the user saw a black window.
 *
 * Prints one line, times in milliseconds from the start:
 *   mapped=412.3 drawn=455.0 settled=1210.8 black=3 dark=31.5 readings=57 started=2137651.2
 * (black: the black readings; dark: from the map to the last of them, how long at least the user saw
 * the window black; started: the start on the system's monotonic clock, in milliseconds, as wine's
 * time stamps count it)
 * and ends PROGRAM (its whole process group) unless --keep is given. Exit code 0 when the window
 * was drawn, 1 when it was not within the timeout (default 60 s), 2 on a usage or X error.
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int window_named(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, NULL);
    int same = 0;
    if (reply != NULL) {
        const int length = xcb_get_property_value_length(reply);
        same = length == (int)strlen(name) && memcmp(xcb_get_property_value(reply), name, length) == 0;
        free(reply);
    }
    return same;
}

/* The pixels of the middle of the window (half its width and height: clear of the frame and the
 * caption, which wine draws before the program draws its content), 32 bits each on the depth-24
 * screens xvfb-run makes; NULL when unreadable. */
static xcb_get_image_reply_t* read_window(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL);
    if (geometry == NULL) {
        return NULL;
    }
    const uint16_t width = geometry->width / 2 > 0 ? geometry->width / 2 : 1;
    const uint16_t height = geometry->height / 2 > 0 ? geometry->height / 2 : 1;
    const int16_t x = (int16_t)(geometry->width / 4);
    const int16_t y = (int16_t)(geometry->height / 4);
    free(geometry);
    return xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u),
                               NULL);
}

int main(int argc, char** argv)
{
    const char* name = "Norvale";
    double timeout_ms = 60000;
    double settle_ms = 300;
    int keep = 0;
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeout_ms = atof(argv[++i]) * 1000;
        } else if (strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle_ms = atof(argv[++i]);
        } else if (strcmp(argv[i], "--keep") == 0) {
            keep = 1;
        } else if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else {
            break;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: x_first_drawn [--name NAME] [--timeout S] [--settle MS] [--keep] -- PROGRAM...\n");
        return 2;
    }

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "x_first_drawn: cannot open the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    setpgid(child, child);

    xcb_window_t window = XCB_NONE;
    double mapped = -1, drawn = -1, settled = -1, changed = -1, dark = 0;
    int black = 0, readings = 0;
    uint8_t* last = NULL;
    size_t last_size = 0;
    while (now_ms() - start < timeout_ms) {
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(c)) != NULL) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && window == XCB_NONE) {
                const xcb_window_t candidate = ((xcb_map_notify_event_t*)event)->window;
                if (window_named(c, candidate, name)) {
                    window = candidate;
                    mapped = now_ms() - start;
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "x_first_drawn: the display went away\n");
            return 2;
        }
        if (window == XCB_NONE) {
            usleep(1000);
            continue;
        }
        xcb_get_image_reply_t* image = read_window(c, window);
        const double at = now_ms() - start;
        if (image == NULL) {
            usleep(1000);
            continue;
        }
        ++readings;
        const uint8_t* pixels = xcb_get_image_data(image);
        const size_t size = (size_t)xcb_get_image_data_length(image);
        int colours = 1, all_black = 1;
        for (size_t p = 0; p + 4 <= size; p += 4) {
            const uint32_t pixel = (pixels[p] | pixels[p + 1] << 8 | pixels[p + 2] << 16) & 0xffffff;
            if (pixel != 0) {
                all_black = 0;
            }
            if (p >= 4 && memcmp(pixels + p, pixels, 3) != 0) {
                colours = 2;
            }
            if (!all_black && colours > 1) {
                break;
            }
        }
        if (drawn < 0) {
            if (all_black) {
                ++black;
                dark = at - mapped;
            }
            if (colours > 1) {
                drawn = at;
            }
        }
        if (drawn >= 0) {
            if (last == NULL || last_size != size || memcmp(last, pixels, size) != 0) {
                free(last);
                last = malloc(size);
                memcpy(last, pixels, size);
                last_size = size;
                changed = at;
            } else if (at - changed >= settle_ms) {
                settled = changed;
                free(image);
                break;
            }
        }
        free(image);
        usleep(2000);
    }
    printf("mapped=%.1f drawn=%.1f settled=%.1f black=%d dark=%.1f readings=%d started=%.1f\n", mapped, drawn,
           settled, black, dark, readings, start);
    fflush(stdout);
    if (!keep) {
        kill(-child, SIGKILL);
        waitpid(child, NULL, 0);
    }
    xcb_disconnect(c);
    free(last);
    return drawn >= 0 ? 0 : 1;
}
