// One request as it reaches the server, and one reply as it leaves: what the
// dispatcher, the faults, the seeding and the HTTP front all speak.
import type { IncomingHttpHeaders } from "node:http";

export interface InboundRequest {
  method: string;
  url: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
  ip: string;
  /** In-process only: the id to give what this request creates. */
  seedId?: string;
}

export interface OutboundReply {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
}
