/*
 * One stateless client, built on first call, serves every caller.
 */
#include "kernel/base/iprogress.h"

IProgress_Client* GetNullProgressClient()
{
    static IProgress_Client client;
    return &client;
}
