// Eight pixels of a row, one vector per channel, lane i the pixel i to the right of the first: the
// pins of a kernel that works through eight pixels a work item. Its one declaration goes into a
// program ahead of every function file with an eight-pixel form.
typedef struct
{
    float8 x;
    float8 y;
    float8 z;
    float8 w;
} pixels8;
