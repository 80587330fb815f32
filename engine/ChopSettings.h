#pragma once

namespace chop
{

/** The five snapping scales, in the order of the "scale" parameter's choices. */
enum Scale : int
{
    MinorPenta = 0,
    MajorPenta = 1,
    Minor = 2,
    Major = 3,
    Chromatic = 4
};

/** How a chop is cut and coloured. */
struct ChopSettings
{
    float semitones = 5;   // transposition before snapping
    float lengthMs = 220;  // longest chop
    float tight = 0.5f;    // decay amount 0..1; also lengthens the fade-out
    float hpfHz = 250;
    float drive = 0.3f;    // 0..1
    float room = 0.15f;    // 0..1
    float fadeInMs = 2;
    float fadeOutMs = 8;   // shortest fade-out
    int key = -1;          // 0 = C .. 11 = B; -1 = no snapping
    Scale scale = MinorPenta;
    bool reverse = false;
    bool keepTime = true;  // false: varispeed
};

/** The transposition that moves midi + semis onto the nearest tone of key and scale.
    Returns semis unchanged when midi < 0 or key < 0. */
float snapSemisToScale (float midi, float semis, int key, Scale scale);

} // namespace chop
