// Linked like IxaRemote and never run: the legal notice is assembled from the shared libraries it
// needs, which are those of the program.
int main()
{
    return 0;
}
