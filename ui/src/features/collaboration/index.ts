export * from './collab-seams';
export { CollabSSE, collabReconnectDelay } from './collab-sse';
export type { EventData, TypedEvent } from './collab-sse';
export { ServerEventStream, loggableAddress, streamAddress } from './stream/server-event-stream';
export type { StreamHandlers } from './stream/server-event-stream';
export { fetchTicketTransport, requestStreamTicket, serviceBase } from './stream/stream-ticket';
export type { TicketAnswer, TicketTransport } from './stream/stream-ticket';
