// Where the essence a descriptor describes lives outside the file. Nothing in
// the toolkit makes or reads locators; they are kept so that files carrying
// them are read and written whole.
#pragma once

#include "Model/MetadataObject.h"

#include <string>

PALD_CLASS_INFO(GenericLocator)

class GenericLocator : public MetadataObject {
    friend struct ClassInfo<GenericLocator>;

protected:
    GenericLocator() = default;
};

PALD_CLASS_INFO(NetworkLocator)

class NetworkLocator : public GenericLocator {
    friend struct ClassInfo<NetworkLocator>;

public:
    static std::shared_ptr<NetworkLocator> create();
    PALD_REQUIRED(NetworkLocator, std::wstring, urlString, UrlString)

protected:
    NetworkLocator() = default;
};

PALD_CLASS_INFO(TextLocator)

class TextLocator : public GenericLocator {
    friend struct ClassInfo<TextLocator>;

public:
    static std::shared_ptr<TextLocator> create();
    PALD_REQUIRED(TextLocator, std::wstring, locatorName, LocatorName)

protected:
    TextLocator() = default;
};

class GenericLocatorFactory : public AbstractClassFactory<GenericLocator, MetadataObjectFactory> {};
class NetworkLocatorFactory : public ClassFactory<NetworkLocator, GenericLocatorFactory> {};
class TextLocatorFactory : public ClassFactory<TextLocator, GenericLocatorFactory> {};
