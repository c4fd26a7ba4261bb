// A baseline of process_bench's start-up: the least an SDL2 program does to put a frame into a
// GL window of the demo's size. Like the demo it asks for the X11 driver and the same pixel
// format, and draws its first frame on the first expose; it ends after that frame's swap.
#include <SDL.h>
#include <SDL_opengl.h>

int main(int, char **) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_Window *Window =
        SDL_CreateWindow("bare", 193, 169, 870, 500, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext Context = Window ? SDL_GL_CreateContext(Window) : nullptr;
    if (!Context)
        return 1;
    SDL_Event Event;
    do {
        if (!SDL_WaitEvent(&Event))
            return 1;
    } while (!(Event.type == SDL_WINDOWEVENT && Event.window.event == SDL_WINDOWEVENT_EXPOSED));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(Window);
    SDL_GL_DeleteContext(Context);
    SDL_DestroyWindow(Window);
    SDL_Quit();
    return 0;
}
