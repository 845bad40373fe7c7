// Gamepads through SDL_GameController, read by polling once a frame: the frontend's own event
// loop sees SDL's controller events and needs to do nothing with them, and a device that came
// or went between two frames is found by looking at SDL's list.
#include "gamepad.h"

#include <SDL.h>

#include <cstdio>

#include "frontend.h"

namespace pc {
namespace {

constexpr int Sticks = 2;
constexpr int FullScale = 1000;  // game port positions 0..1000

struct Gamepads {
    bool started = false;
    bool failed = false;
    SDL_GameController* pad[Sticks] = {nullptr, nullptr};
    SDL_JoystickID id[Sticks] = {-1, -1};
};
Gamepads gamepads;

// SDL's axis range -32768..32767 onto 0..1000.
int AxisPosition(Sint16 value) { return int((int32_t(value) + 32768) * FullScale / 65535); }

int Axis(SDL_GameController* pad, SDL_GameControllerAxis axis, SDL_GameControllerButton minus,
         SDL_GameControllerButton plus) {
    if (SDL_GameControllerGetButton(pad, minus)) return 0;
    if (SDL_GameControllerGetButton(pad, plus)) return FullScale;
    return AxisPosition(SDL_GameControllerGetAxis(pad, axis));
}

void Release(int stick) {
    if (gamepads.pad[stick]) SDL_GameControllerClose(gamepads.pad[stick]);
    gamepads.pad[stick] = nullptr;
    gamepads.id[stick] = -1;
    SetJoystickButton(stick, 0, false);
    SetJoystickButton(stick, 1, false);
    SetJoystickAttached(stick, false);
}

bool Start() {
    if (gamepads.started && !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        // SDL was shut down under us (the window closed without CloseGamepads): its handles
        // are gone, so start again from nothing.
        for (int stick = 0; stick < Sticks; ++stick) {
            if (gamepads.pad[stick]) SetJoystickAttached(stick, false);
        }
        gamepads = Gamepads{};
    }
    if (gamepads.started) return true;
    if (gamepads.failed) return false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "zentar: no gamepads: %s\n", SDL_GetError());
        gamepads.failed = true;
        return false;
    }
    gamepads.started = true;
    return true;
}

bool IsOpen(SDL_JoystickID id) {
    for (int stick = 0; stick < Sticks; ++stick) {
        if (gamepads.pad[stick] && gamepads.id[stick] == id) return true;
    }
    return false;
}

void OpenNewGamepads() {
    int devices = SDL_NumJoysticks();
    for (int device = 0; device < devices; ++device) {
        if (!SDL_IsGameController(device)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
        if (id < 0 || IsOpen(id)) continue;
        int stick = 0;
        while (stick < Sticks && gamepads.pad[stick]) ++stick;
        if (stick == Sticks) return;  // the port has two sockets
        SDL_GameController* pad = SDL_GameControllerOpen(device);
        if (!pad) continue;
        gamepads.pad[stick] = pad;
        gamepads.id[stick] = id;
        SetJoystickAttached(stick, true);
    }
}

}  // namespace

void PollGamepads() {
    if (JoysticksHidden() || !Start()) return;
    SDL_GameControllerUpdate();
    for (int stick = 0; stick < Sticks; ++stick) {
        SDL_GameController* pad = gamepads.pad[stick];
        if (pad && !SDL_GameControllerGetAttached(pad)) Release(stick);
    }
    OpenNewGamepads();
    for (int stick = 0; stick < Sticks; ++stick) {
        SDL_GameController* pad = gamepads.pad[stick];
        if (!pad) continue;
        SetJoystickAttached(stick, true);  // again each frame: a machine reset unplugs it
        SetJoystickAxis(stick, 0,
                        Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                             SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        SetJoystickAxis(stick, 1,
                        Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_BUTTON_DPAD_UP,
                             SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        bool a = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
        bool b = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0;
        SetJoystickButton(stick, 0, a);
        SetJoystickButton(stick, 1, b);
    }
}

void CloseGamepads() {
    if (!gamepads.started) return;
    for (int stick = 0; stick < Sticks; ++stick) {
        if (gamepads.pad[stick]) Release(stick);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    gamepads = Gamepads{};
}

}  // namespace pc
