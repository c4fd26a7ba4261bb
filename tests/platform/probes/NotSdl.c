/* A library in SDL2's file name with none of SDL's calls, as an SDL too old for the layer lacks
   some: the layer must refuse it, with the cause, before it calls anything. */
int TavrixNotSdl(void) {
    return 0;
}
