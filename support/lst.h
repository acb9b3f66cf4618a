// A doubly linked list whose nodes come from the COM task allocator.
#pragma once

#include <new>
#include <utility>

#include "win/com.h"

template <typename T>
class Lst {
public:
    struct Node {
        T value;
        Node* next;
        Node* prev;
    };

    Lst() = default;
    Lst(const Lst&) = delete;
    Lst& operator=(const Lst&) = delete;

    virtual ~Lst() {
        while (head != nullptr) {
            Node* next = head->next;
            --count;
            release(head);
            head = next;
        }
        tail = nullptr;
    }

    // Appends a copy of value. When no node can be allocated the list stays as
    // it was and the answer is null.
    Node* AddTail(const T& value) {
        void* block = win::CoTaskMemAlloc(sizeof(Node));
        if (block == nullptr) return nullptr;
        Node* node;
        try {
            node = new (block) Node{value, nullptr, tail};
        } catch (...) {
            win::CoTaskMemFree(block);
            return nullptr;
        }
        ++count;
        if (tail != nullptr) tail->next = node;
        tail = node;
        if (head == nullptr) head = node;
        return node;
    }

    // The list must not be empty.
    T RemoveHead() {
        Node* old = head;
        T value = old->value;
        if (old->next != nullptr)
            old->next->prev = nullptr;
        else
            tail = nullptr;
        head = old->next;
        --count;
        release(old);
        return value;
    }

    // The list must not be empty.
    T RemoveTail() {
        Node* old = tail;
        T value = old->value;
        if (old->prev != nullptr)
            old->prev->next = nullptr;
        else
            head = nullptr;
        tail = old->prev;
        --count;
        release(old);
        return value;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int count = 0;

private:
    static void release(Node* node) {
        node->~Node();
        win::CoTaskMemFree(node);
    }
};
