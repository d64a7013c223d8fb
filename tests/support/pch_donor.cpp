// Builds the precompiled header that the test programs share; it does nothing itself.
int main()
{
    return 0;
}
