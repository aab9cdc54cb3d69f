// The program that owns the precompiled header every test program shares
// (see cmake/TestPCH.cmake); it does nothing.
int main()
{
    return 0;
}
